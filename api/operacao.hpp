// A tabela de operações da ponte e o que as áreas usam para escrever as suas: a descrição de uma
// operação (Operacao), os argumentos já ligados aos parâmetros (Argumentos), o contexto de uma
// chamada (Chamada) e as formas de resposta (resposta_ok, mesclar, resposta_erro, erro_acesso).
//
//   void operacoes_exemplo(Operacoes& t) {            // api/operacoes_exemplo.cpp
//     t.registrar({.nome = "ler_configuracao", .parametros = {obrigatorio("chave")},
//                  .acao = acao_com_argumento("configuracao:", "chave"),
//                  .erros = {erro<SistemaInvalidoError>()},
//                  .corpo = [](Chamada& c) { ...; return resposta_ok({{"dados", d}}); }});
//   }
//
// Só para as unidades de api/. A tabela é montada no construtor da VevazoApi e depois só lida.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"

namespace quelta::janela {
class Janela;
}

namespace quelta::api {

// O operador autenticado: o id do Usuario e o uuid da linha. O SQLite reaproveita o id da última
// linha excluída; com o uuid, um usuário novo que herde o id de um operador excluído não herda
// a sessão dele.
struct Operador {
  int64_t id = 0;
  std::string uuid;
};

// Estado do processo guardado pela ponte: o operador (vazio = ninguém), a janela e a confirmação
// do fechamento. Atômicos: as chamadas da página chegam em várias threads ao mesmo tempo.
struct EstadoPonte {
  std::atomic<std::shared_ptr<const Operador>> operador;
  std::atomic<janela::Janela*> janela{nullptr};
  std::atomic<bool> fechamento_confirmado{false};
};

// Um parâmetro: nome e, quando opcional, o padrão.
struct Parametro {
  std::string nome;
  std::optional<Json> padrao = std::nullopt;
};
inline Parametro obrigatorio(std::string nome) { return {std::move(nome), std::nullopt}; }
inline Parametro opcional(std::string nome, Json padrao) {
  return {std::move(nome), std::move(padrao)};
}

// Argumento com tipo errado (texto esperado, inteiro esperado).
class ArgumentoInvalidoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// Os argumentos de uma chamada já ligados aos parâmetros (padrões aplicados), pelo nome.
class Argumentos {
 public:
  Argumentos() = default;
  void definir(std::string nome, Json valor) { valores_[std::move(nome)] = std::move(valor); }

  // O valor cru como veio da página (null quando o parâmetro não existe).
  const Json& operator[](std::string_view nome) const;
  // Texto: null vira ""; outro tipo que não texto é ArgumentoInvalidoError.
  std::string texto(std::string_view nome) const;
  // Inteiro: número inteiro, número com parte fracionária zero ou texto de dígitos. Vazio para
  // null ou texto vazio; outro valor é ArgumentoInvalidoError.
  std::optional<int64_t> inteiro_opcional(std::string_view nome) const;
  int64_t inteiro(std::string_view nome) const;

 private:
  std::map<std::string, Json, std::less<>> valores_;
};

// O nome canônico que um argumento nomeia, ou vazio quando o argumento não veio (null, texto em
// branco). Lança ValorInvalidoError quando o valor não nomeia nada que a operação conheça.
using Normalizador = std::function<std::optional<std::string>(const Json&)>;
// O normalizador padrão: texto aparado (vazio quando em branco); outro tipo é recusado.
std::optional<std::string> texto_aparado(const Json& valor);

// O que um argumento pode nomear: a leitura do valor e a lista de todos os nomes canônicos (o
// teste da tabela confere cada ação que a regra pode montar contra o mapa de ações). Sem lista,
// o domínio é aberto, e o teste da tabela recusa a operação até que ela diga quais são.
struct Dominio {
  Normalizador normalizar = texto_aparado;
  std::function<std::vector<std::string>()> todos = nullptr;
};
// Chaves de catálogo (cadastros, configurações): o texto aparado e em minúsculas passado a
// `canonico`, que devolve a chave como o catálogo a escreve ou lança quando não a conhece (também
// para o texto vazio); `todos` lista as chaves.
Dominio chaves_de_catalogo(std::function<std::string(std::string_view)> canonico,
                           std::function<std::vector<std::string>()> todos);

// Regra da chave de ação: o nome da ação a partir dos argumentos (vazio = nenhuma chave). A regra
// normaliza o argumento de que a ação depende e o grava de volta nos argumentos: o corpo lê o
// mesmo valor que a guarda nomeou, nunca outro (" cliente" e "cliente" são uma coisa só para os
// dois). Um argumento que não nomeia nada lança ValorInvalidoError, e a guarda recusa a chamada.
struct RegraAcao {
  std::function<std::optional<std::string>(Argumentos&)> montar = nullptr;
  // Todos os nomes que montar pode dar; vazio quando o domínio do argumento é aberto.
  std::function<std::optional<std::vector<std::string>>()> nomes = nullptr;
  // O parâmetro de que o nome depende (vazio numa ação fixa).
  std::string parametro = {};

  RegraAcao() = default;
  RegraAcao(std::nullptr_t) {}  // NOLINT: ".acao = nullptr" = sem chave
  RegraAcao(std::function<std::optional<std::string>(Argumentos&)> m,
            std::function<std::optional<std::vector<std::string>>()> n, std::string p = {})
      : montar(std::move(m)), nomes(std::move(n)), parametro(std::move(p)) {}
  explicit operator bool() const { return static_cast<bool>(montar); }
  std::optional<std::string> operator()(Argumentos& a) const { return montar(a); }
};

// Ação fixa.
RegraAcao acao_fixa(std::string acao);
// prefixo + o nome normalizado do argumento: "cadastro:" + chave, "documento:" + chave,
// "configuracao:" + chave, "pessoas:" + papel... O argumento ausente vira `quando_ausente`
// (o papel "cliente" das pessoas) e, sem ele, é recusado.
RegraAcao acao_com_argumento(std::string prefixo, std::string parametro, Dominio dominio = {},
                             std::optional<std::string> quando_ausente = std::nullopt);

// Um tipo de erro que a operação responde como `ok` false.
struct TipoErro {
  std::string nome;
  bool (*casa)(const std::exception&);
};
template <class E>
TipoErro erro() {
  return {typeid(E).name(), [](const std::exception& e) { return dynamic_cast<const E*>(&e) != nullptr; }};
}

struct Operacao;

// O contexto de uma chamada: a operação, os argumentos, o estado da ponte e o operador lido
// nesta chamada (a guarda já o leu; operações livres o leem quando pedem).
class Chamada {
 public:
  Chamada(const Operacao& op, const Argumentos& args, EstadoPonte& estado,
          std::shared_ptr<const Operador> autenticado)
      : operacao(op), args(args), estado(estado), autenticado_(std::move(autenticado)) {}

  const Operacao& operacao;
  const Argumentos& args;
  EstadoPonte& estado;

  // O operador como estava no começo desta chamada (nullptr = ninguém).
  const Operador* autenticado() const { return autenticado_.get(); }
  // O Usuario do operador lido de novo do banco da instalação nesta chamada, ou vazio.
  const std::optional<database::Registro>& operador();
  // Onde salvar um arquivo: o diálogo da janela, ou a sugestão em Downloads quando não há
  // janela; vazio quando o usuário cancelou (a operação responde {"ok": false, "cancelado": true}).
  std::optional<std::string> perguntar_onde_salvar(const std::string& sugestao) const;
  void guardar_operador(std::optional<database::Registro> u) {
    operador_ = std::move(u);
    operador_lido_ = true;
  }

 private:
  std::shared_ptr<const Operador> autenticado_;
  bool operador_lido_ = false;
  std::optional<database::Registro> operador_;
};

using Corpo = std::function<Json(Chamada&)>;

struct Operacao {
  std::string nome;
  std::vector<Parametro> parametros = {};
  // Chave de ação; sem regra, a operação só pede login (quando não é livre).
  RegraAcao acao = nullptr;
  // Livre de login (tela de login, janela, ajuda). O padrão é pedir login.
  bool livre = false;
  // Mensagem da recusa sem operador (trocar_senha tem a sua); vazio = "Faça login para continuar.".
  std::string mensagem_sem_login = "";
  // Roda enquanto o operador ainda deve trocar a senha do primeiro acesso (só trocar_senha; as
  // livres não passam pela guarda). As demais respondem requer_troca_senha.
  bool antes_da_troca_de_senha = false;
  // Tipos de erro do corpo respondidos como `ok` false; os demais fazem a chamada falhar.
  std::vector<TipoErro> erros = {};
  Corpo corpo = nullptr;

  bool nomeia(const std::exception& e) const;
};

class Operacoes {
 public:
  // Acrescenta uma operação; nome repetido ou sem corpo é ErroInterno (erro de montagem).
  void registrar(Operacao op);
  const Operacao* procurar(std::string_view nome) const;
  // Todas, na ordem de registro (os testes percorrem e podem envolver os corpos).
  std::vector<Operacao>& todas() { return lista_; }
  const std::vector<Operacao>& todas() const { return lista_; }

 private:
  std::vector<Operacao> lista_;
  std::map<std::string, size_t, std::less<>> indice_;
};

// ---- Respostas ---------------------------------------------------------------------------------

// {"ok": true} seguido das chaves dadas.
Json resposta_ok(Json chaves = Json::object());
// {"ok": true} com a resposta de um serviço que é um mapa mesclada no topo (as chaves do serviço
// prevalecem, inclusive um "ok" false de um resultado que é recusa).
Json mesclar(const Json& servico);
// {"ok": false, "erro": mensagem}.
Json resposta_erro(const std::string& mensagem);
// {"ok": false, "cancelado": true}: o usuário desistiu da pergunta de arquivo.
Json resposta_cancelada();
// A recusa de acesso: AutenticacaoError com requer_login; qualquer outra recusa (inclusive a
// autorização recusada de um supervisor e um argumento que a guarda não sabe nomear) com
// sem_permissao.
Json erro_acesso(const std::exception& e);
// A recusa enquanto o primeiro acesso pede a troca de senha: requer_troca_senha, e a página abre
// a troca de senha.
Json erro_troca_de_senha_pendente();
// Os ids inteiros de uma lista vinda da página; não lista, ou um item que não é inteiro, recusa a
// lista inteira com ArgumentoInvalidoError(mensagem).
std::vector<int64_t> lista_de_ids(const Json& lista, const char* mensagem);
// CNPJ para mostrar: vazio fica vazio; com 14 dígitos "XX.XXX.XXX/XXXX-XX"; senão como está.
std::optional<std::string> formatar_cnpj(const std::optional<std::string>& cnpj);

// O Usuario do operador, lido de novo do banco da instalação; vazio sem operador, quando a linha
// não existe mais ou quando o id passou a outra linha (uuid diferente).
std::optional<database::Registro> ler_operador(const Operador* operador);
// O operador que entrar guarda para o usuário autenticado.
std::shared_ptr<const Operador> operador_de(const database::Registro& usuario);

// A verificação da ação: sem operador, AutenticacaoError "Faça login para continuar."; ação sem
// chave passa (as três ações compostas de documentos pedem a chave de uma das suas formas
// específicas); com chave, o grupo do operador na empresa ativa é resolvido numa sessão própria
// e a chave é exigida no escopo vevazo (PermissaoNegadaError).
void exigir_acao(const std::optional<database::Registro>& operador,
                 const std::optional<std::string>& acao);

}  // namespace quelta::api
