// Cadastro de pessoas: clientes, fornecedores, vendedores, transportadoras e os demais papéis
// numa só tabela. A gravação não é declarativa: o CPF/CNPJ é normalizado e não se repete (a
// recusa diz os papéis de quem já o tem), telefones, e-mails e endereços viajam com a pessoa e
// substituem os gravados, e todo campo escalar é reescrito a partir do que a página manda.
//
//   auto p = pessoa_service::salvar(s, Json{{"nome_razao_social", "Zazid"}, {"e_cliente", true},
//                                           {"cpf_cnpj", "123.456.789-09"}});
//   auto clientes = pessoa_service::listar(s, "cliente", "zaz");
//
// Funções sobre a sessão dada (uma thread por vez); cada operação que grava faz o seu commit ou
// não grava nada.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/erros.hpp"
#include "core/database/registro.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta {

// Recusa do cadastro de pessoas; o texto é a frase mostrada ao usuário.
class PessoaInvalidaError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

}  // namespace quelta

namespace quelta::pessoa_service {

using database::Registro;
using database::Sessao;

// Um papel: o nome ("cliente"), a bandeira da tabela ("e_cliente") e o rótulo ("Cliente").
struct Papel {
  const char* nome;
  const char* campo;
  const char* rotulo;
};
// Os oito papéis, na ordem em que são descritos.
extern const std::array<Papel, 8> PAPEIS;
// As bandeiras dos papéis, na mesma ordem (e_cliente ... e_administrador).
extern const std::array<const char*, 8> CAMPOS_PAPEL;

// Pessoa com as suas listas, na ordem em que foram mandadas.
struct PessoaCompleta {
  Registro pessoa;
  std::vector<Registro> enderecos;
  std::vector<Registro> telefones;
  std::vector<Registro> emails;
};

// O documento na forma gravada (documento::normalizar: dígitos e letras em maiúsculas, sem
// pontuação), ou vazio quando não há nenhum. O que não é CPF (11 dígitos) nem CNPJ (12 letras ou
// dígitos e 2 dígitos) falha com "CPF/CNPJ deve ter 11 ou 14 dígitos.".
std::optional<std::string> normalizar_documento(std::string_view documento);
// O aviso da gravação quando os dígitos verificadores do documento da pessoa não conferem
// (a pessoa é gravada assim mesmo); vazio quando conferem ou não há documento.
std::string aviso_documento(const Registro& pessoa);

// Rótulos dos papéis da pessoa, separados por ", ", ou "cadastro" quando não tem nenhum.
std::string descrever_papeis(const Registro& pessoa);

// O nome de um papel como os oito o escrevem: aparado e em minúsculas; vazio quando em branco;
// papel fora dos oito falha. A guarda da ponte e a lista usam esta mesma leitura.
std::optional<std::string> normalizar_papel(const std::optional<std::string>& papel);

// Pessoas por nome, com as listas. Papel vazio lista todos; papel fora dos oito falha. O filtro
// procura no nome e no apelido; os dígitos do filtro, quando há, procuram o documento inteiro.
std::vector<PessoaCompleta> listar(Sessao& s, std::optional<std::string> papel = std::nullopt,
                                   std::string_view filtro = "", bool incluir_inativos = true);
// Os resumos (resumo_json) das mesmas linhas de listar, na mesma ordem, sem carregar as listas
// inteiras: é o que a lista da página recebe.
Json listar_resumos(Sessao& s, std::optional<std::string> papel = std::nullopt,
                    std::string_view filtro = "", bool incluir_inativos = true);
PessoaCompleta obter(Sessao& s, int64_t pessoa_id);
PessoaCompleta salvar(Sessao& s, const Json& dados);
PessoaCompleta definir_ativo(Sessao& s, int64_t pessoa_id, bool ativo);
// Exclui a pessoa com as suas listas; recusa quando outro registro (contrato, documento ...)
// ainda aponta para ela.
void excluir(Sessao& s, int64_t pessoa_id);

// Mapas para a página: o resumo da lista e a pessoa completa.
Json resumo_json(const PessoaCompleta& p);
Json completo_json(const PessoaCompleta& p);

}  // namespace quelta::pessoa_service
