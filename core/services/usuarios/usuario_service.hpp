// Usuários, grupos e permissões: autenticação, troca de senha, o administrador inicial, o grupo
// de um usuário na empresa ativa, as chaves que ele tem, a recusa de ações e a autorização de um
// supervisor. O catálogo PERMISSOES (chaves deste programa e do ponto de venda) e o mapa
// ACOES_VEVAZO (ação guardada -> chave) são dados; as regras os leem.
//
//   auto g = database::nova_sessao_global();
//   Registro u = usuario_service::autenticar(g, "admin", senha);
//   auto e = database::nova_sessao();
//   GrupoResolvido grupo = usuario_service::grupo_do_usuario(e, u.id());
//   usuario_service::exigir(u, "vevazo", "Clientes", grupo);   // ou PermissaoNegadaError
//
// Funções sem estado próprio; qualquer thread, cada uma com as suas sessões. Quem chama resolve
// sempre o grupo com grupo_do_usuario na sessão da empresa ativa antes de permissoes, pode,
// exigir, acoes_permitidas ou resumo.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"
#include "core/database/database.hpp"
#include "core/database/registro.hpp"
#include "core/database/sessao.hpp"

namespace quelta {

// Credenciais ruins ou ausentes, usuário inativo, senha fraca ou repetida, ninguém autenticado.
class AutenticacaoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// Falta de permissão: leva o escopo e a chave; sem mensagem dada, "Sem permissão para {rótulo}.".
class PermissaoNegadaError : public std::runtime_error {
 public:
  PermissaoNegadaError(std::string escopo, std::string chave, std::string mensagem = "");
  const std::string& escopo() const { return escopo_; }
  const std::string& chave() const { return chave_; }

 private:
  std::string escopo_;
  std::string chave_;
};

// Um supervisor recusou (ou não pôde dar) a autorização. Quem trata reabre a pergunta do
// supervisor; nunca encerra o login do operador.
class AutorizacaoRecusadaError : public PermissaoNegadaError {
 public:
  using PermissaoNegadaError::PermissaoNegadaError;
};

namespace usuario_service {

// ---- Catálogo de permissões -------------------------------------------------------------------

// Um grupo de chaves do catálogo, na ordem de exibição.
struct GrupoDeChaves {
  std::string_view escopo;   // "vevazo" (este programa) ou "pdv" (o ponto de venda)
  std::string_view rotulo;   // "Cadastros", "Financeiro" ...
  std::span<const std::string_view> chaves;
};
// As 73 chaves dos dois escopos, por grupo, na ordem de exibição.
extern const std::array<GrupoDeChaves, 11> PERMISSOES;

// Uma ação guardada deste programa (o nome que a guarda da ponte recebe) e a sua chave vevazo.
struct AcaoVevazo {
  std::string_view acao;
  std::string_view chave;
};
// As 77 ações guardadas; ação fora do mapa só pede operador autenticado.
extern const std::array<AcaoVevazo, 77> ACOES_VEVAZO;

// Ações que a guarda de documentos monta sem modelo, operação ou tipo; a permissão delas é a de
// qualquer uma das ações específicas listadas (basta uma).
struct AcaoComposta {
  std::string_view acao;
  std::array<std::string_view, 2> alternativas;
};
extern const std::array<AcaoComposta, 3> ACOES_COMPOSTAS;

// Ações que a ponte monta e que, de propósito, só pedem operador autenticado. Toda ação que a
// ponte pode montar está em ACOES_VEVAZO, em ACOES_COMPOSTAS ou aqui (o teste da tabela de
// operações confere): uma ação que caísse fora dos três por um erro de digitação no mapa
// ficaria livre sem ninguém decidir isso.
std::span<const std::string_view> acoes_livres();

inline constexpr std::string_view ESCOPO_VEVAZO = "vevazo";
inline constexpr std::string_view ESCOPO_PDV = "pdv";

// "CancelarCupom" -> "Cancelar Cupom": espaço antes de cada maiúscula que não é a primeira
// letra e não vem depois de outra maiúscula.
std::string rotulo_permissao(std::string_view chave);
// Todas as chaves do escopo (vazio para escopo desconhecido).
std::set<std::string> chaves_do_escopo(std::string_view escopo);
// A chave que guarda a ação, ou vazio quando a ação é livre.
std::optional<std::string> chave_da_acao(std::string_view acao);
// As ações específicas de uma ação composta, ou vazio quando a ação não é composta.
std::optional<std::span<const std::string_view>> alternativas_da_acao(std::string_view acao);
// Todos os nomes de ação de ACOES_VEVAZO, em ordem.
std::vector<std::string> acoes_controladas();

// ---- Resolução do grupo ---------------------------------------------------------------------

// Sem vínculo na única empresa, ou vínculo sem grupo: todas as chaves do escopo.
struct AcessoTotal {
  bool operator==(const AcessoTotal&) const = default;
};
// O marcador de "sem acesso configurado": nenhuma chave. Texto "SEM_ACESSO_CONFIGURADO".
struct SemAcessoConfigurado {
  bool operator==(const SemAcessoConfigurado&) const = default;
  static constexpr std::string_view texto = "SEM_ACESSO_CONFIGURADO";
};
inline constexpr SemAcessoConfigurado SEM_ACESSO_CONFIGURADO{};

// Resultado de grupo_do_usuario: acesso total, um grupo (a linha de grupos_permissao) ou o
// marcador. Não há estado "vazio": quem consome trata os três casos.
class GrupoResolvido {
 public:
  GrupoResolvido(AcessoTotal a) : v_(a) {}                       // NOLINT: conversão desejada
  GrupoResolvido(SemAcessoConfigurado s) : v_(s) {}              // NOLINT
  GrupoResolvido(database::Registro grupo) : v_(std::move(grupo)) {}  // NOLINT

  bool acesso_total() const { return std::holds_alternative<AcessoTotal>(v_); }
  bool sem_acesso() const { return std::holds_alternative<SemAcessoConfigurado>(v_); }
  // A linha do grupo, ou nullptr nos outros dois casos.
  const database::Registro* grupo() const { return std::get_if<database::Registro>(&v_); }

 private:
  std::variant<AcessoTotal, database::Registro, SemAcessoConfigurado> v_;
};

// O grupo do usuário na empresa da sessão: o grupo do vínculo quando existe; acesso total com
// vínculo sem grupo; o marcador quando o grupo do vínculo não existe mais. Sem vínculo: o
// marcador quando há mais de uma empresa ativa, acesso total quando não.
GrupoResolvido grupo_do_usuario(database::Sessao& empresa, int64_t usuario_id);
// Cria ou muda o vínculo do usuário na empresa da sessão (vazio = acesso total explícito) e
// faz commit. A sessão deve ser a da empresa ativa.
void definir_grupo(database::Sessao& empresa, int64_t usuario_id,
                   std::optional<int64_t> grupo_permissao_id);

// ---- Chaves ---------------------------------------------------------------------------------

// As chaves do usuário no escopo: nenhuma sem usuário ou com o marcador; todas do escopo com
// acesso total; as do grupo (separadas por vírgula, aparadas, sem vazias) com um grupo.
std::set<std::string> permissoes(const std::optional<database::Registro>& usuario,
                                 std::string_view escopo, const GrupoResolvido& grupo);
bool pode(const std::optional<database::Registro>& usuario, std::string_view escopo,
          std::string_view chave, const GrupoResolvido& grupo);
// Falha com PermissaoNegadaError(escopo, chave) quando o usuário não tem a chave.
void exigir(const std::optional<database::Registro>& usuario, std::string_view escopo,
            std::string_view chave, const GrupoResolvido& grupo);
// Os nomes de ação de ACOES_VEVAZO cuja chave o usuário tem no escopo vevazo, em ordem.
std::vector<std::string> acoes_permitidas(const std::optional<database::Registro>& usuario,
                                          const GrupoResolvido& grupo);
// O resumo do usuário para a página: autenticado, id, nome, login, grupo, primeiro_acesso e
// permissoes (chaves do escopo em ordem). O hash nunca sai daqui.
Json resumo(const std::optional<database::Registro>& usuario, std::string_view escopo,
            const GrupoResolvido& grupo);

// ---- Senhas e autenticação --------------------------------------------------------------------

inline constexpr int ITERACOES_SENHA = 200000;
// Maior contagem aceita de um hash gravado: um valor adulterado na linha não trava o login.
inline constexpr int64_t ITERACOES_MAXIMAS = 2000000;
// Variável de ambiente com a senha inicial do administrador, definida na instalação.
inline constexpr const char* VARIAVEL_SENHA_INICIAL = "QUELTA_SENHA_INICIAL";

// "pbkdf2_sha256$200000$<sal hex 32>$<chave hex 64>" (PBKDF2-HMAC-SHA256, sal de 16 bytes da
// fonte segura do sistema, chave de 32 bytes).
std::string gerar_hash_senha(std::string_view senha);
// Confere a senha com o hash gravado, com a contagem gravada (limitada) e comparação em tempo
// constante. Hash ilegível nunca confere (e custa uma derivação, como um que confere).
bool verificar_senha(std::string_view senha, std::string_view hash_gravado);
// Comparação de textos em tempo constante (no tamanho; tamanhos diferentes não conferem).
bool iguais_tempo_constante(std::string_view a, std::string_view b);

// Cria o administrador inicial quando a tabela de usuários está vazia, numa única inserção
// dentro de BEGIN IMMEDIATE (seguro com status e entrar sobrepostos e com o ponto de venda
// abrindo junto). A senha vem de QUELTA_SENHA_INICIAL; sem ela, ninguém é criado. Devolve o
// novo administrador, ou vazio.
std::optional<database::Registro> garantir_admin_inicial(database::Sessao& instalacao);
// O usuário cujo login gravado, em minúsculas Unicode, é `login` (já aparado e em minúsculas),
// fora `exceto_id`. Logins antigos gravados com maiúsculas ("JOSÉ") entram e contam como
// repetidos do mesmo jeito.
std::optional<database::Registro> usuario_por_login(database::Sessao& instalacao, const std::string& login,
                                                    int64_t exceto_id = 0);
// Login aparado e em minúsculas; confere a senha como digitada; grava ultimo_login e faz commit.
// Falha com AutenticacaoError.
database::Registro autenticar(database::Sessao& instalacao, std::string_view login,
                              std::string_view senha);
// Troca a senha do usuário (AutenticacaoError nas recusas), zera primeiro_acesso e faz commit.
database::Registro trocar_senha(database::Sessao& instalacao, int64_t usuario_id,
                                std::string_view senha_atual, std::string_view nova);
// Autorização de um supervisor (ponto de venda): autentica-o e exige a chave no grupo dele na
// empresa da sessão. Toda recusa é AutorizacaoRecusadaError, nunca AutenticacaoError.
database::Registro autorizar(database::Sessao& instalacao, database::Sessao& empresa,
                             std::string_view login, std::string_view senha,
                             std::string_view escopo, std::string_view chave);

// Tentativas erradas seguidas: até FALHAS_SEM_ESPERA falhas de um login dentro de JANELA_FALHAS, a
// próxima tentativa não espera; daí em diante cada tentativa desse login neste processo espera
// ESPERA_INICIAL, dobrando a cada falha a mais, até ESPERA_MAXIMA (também com a senha certa, senão
// a espera não atrasaria quem adivinha). Um login certo zera. Vale para logins que não existem,
// que custam o mesmo que os que existem; nada disso vai ao banco.
inline constexpr int FALHAS_SEM_ESPERA = 5;
inline constexpr std::chrono::minutes JANELA_FALHAS{15};
inline constexpr std::chrono::milliseconds ESPERA_INICIAL{1000};
inline constexpr std::chrono::milliseconds ESPERA_MAXIMA{30000};

namespace detail {
// O relógio e a espera das tentativas erradas (os testes trocam os dois para não dormir).
struct RelogioLogin {
  std::function<std::chrono::steady_clock::time_point()> agora;
  std::function<void(std::chrono::milliseconds)> esperar;
};
void definir_relogio_login(RelogioLogin r);
// Esquece todas as falhas guardadas (entre testes).
void esquecer_falhas_de_login();
// A contagem de iterações que verificar_senha usaria para o hash gravado, ou vazio quando o hash
// é ilegível ou a contagem passa de ITERACOES_MAXIMAS (então custa a derivação do hash fictício).
std::optional<int> iteracoes_aceitas(std::string_view hash_gravado);
// Quantas derivações PBKDF2 este processo já fez (os testes conferem que um login desconhecido
// ou um hash ilegível custam uma, como um login verdadeiro).
uint64_t derivacoes_feitas();
}  // namespace detail

// ---- Cadastro de empresas ---------------------------------------------------------------------

// database::registrar_empresas com o cuidado dos vínculos: quando o cadastro leva o número de
// empresas ativas de uma (ou nenhuma) para mais de uma, quem tinha todas as chaves na primeira
// empresa sem vínculo recebe lá um vínculo explícito sem grupo; e, sempre que o cadastro deixa
// mais de uma empresa ativa, quem tem todas as chaves na empresa ativa recebe o mesmo vínculo em
// cada empresa que passou a ser ativa (sem tocar vínculos que já existam). Usuários restritos não
// ganham nada. Sem isso o primeiro cadastro de uma segunda empresa tiraria todas as chaves de
// todos nas duas empresas, e ninguém poderia mais gravar vínculos.
std::vector<database::Registro> registrar_empresas(
    const std::vector<database::DadosEmpresa>& empresas);

// Confere o índice de empresas contra os vínculos, na partida e a cada login: (1) em cada banco de
// empresa alcançável, os vínculos de usuários que não existem mais na instalação saem; (2) uma
// empresa ativa cujo banco não tem vínculo nenhum, com mais de uma empresa ativa (cadastrada por
// fora: o ponto de venda, um instalador), recebe os vínculos sem grupo que registrar_empresas
// daria, e quem tinha tudo na empresa que estava sozinha continua com tudo nela.
void conciliar_empresas();

// Tira os vínculos do usuário em todos os bancos de empresa do índice (e no banco ativo). Um banco
// que não abre agora fica para conciliar_empresas.
void excluir_vinculos(int64_t usuario_id);

// Antes de excluir um grupo: os vínculos dele de usuários que não existem mais saem; restando
// usuários no grupo, AcessoProtegidoError "... usuários deste grupo ...".
void recusar_exclusao_de_grupo(database::Sessao& empresa, int64_t grupo_id);

// ---- Acesso que não se perde --------------------------------------------------------------------

// Mudança recusada porque tiraria de alguém (ou de todos) a gestão de usuários.
class AcessoProtegidoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// O que vai acontecer com um usuário: excluir, desativar ou pôr num grupo (vazio = acesso total).
struct MudancaDeAcesso {
  bool excluir = false;
  bool desativar = false;
  std::optional<std::optional<int64_t>> grupo = std::nullopt;
};
// Recusa (AcessoProtegidoError) excluir, desativar ou restringir a si mesmo, e excluir, desativar
// ou restringir o último usuário ativo que tem a chave Usuarios na empresa da sessão. Restringir
// é pôr num grupo sem essa chave.
void recusar_perda_de_gestao(database::Sessao& instalacao, database::Sessao& empresa,
                             int64_t operador_id, int64_t usuario_id, const MudancaDeAcesso& m);

}  // namespace usuario_service
}  // namespace quelta
