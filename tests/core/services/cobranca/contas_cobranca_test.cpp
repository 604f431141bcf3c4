// Cadastro das contas de cobrança: o esquema servido à página diz, por banco, quais dados
// bancários ficam à vista, e o dado que some num banco é de fato um que o boleto dele não lê.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/boleto/bancos.hpp"
#include "core/services/cadastros/cadastro_service.hpp"
#include "tests/core/services/cobranca/cobranca_apoio.hpp"

namespace cobranca_apoio {
namespace {

using quelta::cadastro::esquema_json;
using quelta::cadastro::obter_cadastro;

// Os campos da seção à vista com o banco escolhido, como a página os decide pelo esquema,
// separados por espaço.
std::string a_vista(const Json& esquema, const std::string& banco, const std::string& secao) {
  std::string r;
  for (const Json& c : esquema["campos"]) {
    if (c["secao"] != secao) continue;
    if (c.contains("oculto_quando")) {
      const Json& q = c["oculto_quando"];
      EXPECT_EQ(q["campo"], "banco") << c["nome"];
      const Json& v = q["valores"];
      if (std::find(v.begin(), v.end(), Json(banco)) != v.end()) continue;
    }
    r += (r.empty() ? "" : " ") + c["nome"].get<std::string>();
  }
  return r;
}

TEST(ContasCobranca, DadosBancariosAVistaPorBanco) {
  const Json e = esquema_json(obter_cadastro("contas_cobranca"));
  const std::string todos = "agencia agencia_dv conta conta_dv carteira variacao_carteira convenio codigo_cedente";
  const struct {
    const char* banco;
    std::string campos;
  } casos[] = {
      {"Itau", "agencia agencia_dv conta conta_dv carteira convenio codigo_cedente"},
      {"Bradesco", "agencia agencia_dv conta conta_dv carteira convenio codigo_cedente"},
      {"Sicoob", "agencia agencia_dv conta conta_dv carteira convenio codigo_cedente"},
      {"BancoDoBrasil", "agencia agencia_dv conta conta_dv carteira variacao_carteira convenio"},
      {"Caixa", "agencia agencia_dv conta conta_dv carteira codigo_cedente"},
      // Bancos sem regras de boleto, e nenhum banco escolhido: tudo à vista.
      {"Santander", todos},
      {"Sicredi", todos},
      {"Inter", todos},
      {"Outro", todos},
      {"", todos},
  };
  for (const auto& c : casos) EXPECT_EQ(a_vista(e, c.banco, "Dados bancários"), c.campos) << c.banco;
  // Fora dos dados bancários nada depende do banco.
  for (const Json& c : e["campos"]) {
    if (c["secao"] == "Dados bancários") continue;
    EXPECT_FALSE(c.contains("oculto_quando")) << c["nome"];
  }
}

// Preencher os dados que um banco esconde não muda nada do boleto emitido: se mudasse, a tela
// estaria escondendo um valor velho que vai para o código de barras.
TEST_F(Cobranca, DadoEscondidoNaoMudaOBoletoEmitido) {
  const std::map<std::string, std::string> qualquer = {
      {"agencia", "9999"},   {"agencia_dv", "7"}, {"conta", "88888"},         {"conta_dv", "3"},
      {"carteira", "77"},    {"variacao_carteira", "019"}, {"convenio", "7654321"}, {"codigo_cedente", "654321"}};
  for (const quelta::boleto::Banco& b : quelta::boleto::BANCOS) {
    std::map<std::string, Valor> escondidos;
    for (std::string_view d : quelta::boleto::DADOS_BANCARIOS)
      if (std::find(b.dados_da_conta.begin(), b.dados_da_conta.end(), d) == b.dados_da_conta.end())
        escondidos[std::string(d)] = t(qualquer.at(std::string(d)));
    auto emitido = [&](std::map<std::string, Valor> extra) {
      auto s = empresa();
      return quelta::boleto_service::emitir(s, boleto(conta(std::string(b.chave), extra)));
    };
    const Json limpo = emitido({}), com_escondidos = emitido(escondidos);
    for (const char* k : {"nosso_numero", "codigo_barras", "linha_digitavel"})
      EXPECT_EQ(com_escondidos[k], limpo[k]) << b.chave << " " << k;
  }
}

}  // namespace
}  // namespace cobranca_apoio
