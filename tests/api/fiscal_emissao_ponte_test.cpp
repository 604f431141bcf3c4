// A emissão fiscal pela ponte: cada operação pede a permissão do seu documento (nota de saída ou
// NFS-e), as falhas fiscais voltam como ok false com o texto, e a escolha do certificado só
// existe no aplicativo.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
using api::VevazoApi;

class PonteEmissao : public apoio_acesso::Instalacao {
 protected:
  void SetUp() override {
    Instalacao::SetUp();
    setenv("QUELTA_ACBR_DIR", (std::filesystem::path(QUELTA_BUILD) / "lib" / "acbr").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUELTA_ACBR_DIR");
    Instalacao::TearDown();
  }
  Json chamar(const char* op, Json args = Json::array()) { return api.chamar(op, args); }
  VevazoApi api;
};

}  // namespace

TEST_F(PonteEmissao, PermissaoPorDocumentoEFalhasComoResposta) {
  admin_sem_troca_de_senha();
  vincular(criar_usuario("Caixa", "caixa", "senha-caixa"), criar_grupo("Notas", "NfeSaida"));
  vincular(criar_usuario("Oficina", "oficina", "senha-oficina"), criar_grupo("Serviços", "NfsePrestados"));
  const std::pair<const char*, Json> notas[] = {
      {"previa_nota", Json::array({1})},
      {"transmitir_nota", Json{{"nota_id", 1}}},
      {"consultar_nota", Json::array({1, ""})},
      {"cancelar_nota", Json{{"nota_id", 1}, {"justificativa", "Cliente desistiu da compra"}}},
      {"pdf_nota", Json::array({1})}};
  const std::pair<const char*, Json> servicos[] = {
      {"previa_nfse", Json::array({1})},
      {"transmitir_nfse", Json::array({1})},
      {"consultar_nfse", Json{{"nfse_id", 1}}},
      {"cancelar_nfse", Json{{"nfse_id", 1}, {"motivo", "Serviço não prestado"}}}};

  ASSERT_EQ(chamar("entrar", Json::array({"caixa", "senha-caixa"}))["ok"], true);
  for (const auto& [op, args] : notas) {
    Json r = chamar(op, args);
    EXPECT_EQ(r["ok"], false) << op;
    EXPECT_EQ(r["erro"], "Nota não encontrada.") << op << r.dump();
  }
  for (const auto& [op, args] : servicos) EXPECT_EQ(chamar(op, args)["sem_permissao"], true) << op;
  EXPECT_EQ(chamar("escolher_certificado")["sem_permissao"], true);

  ASSERT_EQ(chamar("entrar", Json::array({"oficina", "senha-oficina"}))["ok"], true);
  for (const auto& [op, args] : servicos) EXPECT_EQ(chamar(op, args)["erro"], "NFS-e não encontrada.") << op;
  for (const auto& [op, args] : notas) EXPECT_EQ(chamar(op, args)["sem_permissao"], true) << op;
  // O status da SEFAZ só pede login; sem cadastro da empresa a configuração não sai.
  Json st = chamar("status_sefaz", Json{{"modelo", "65"}});
  EXPECT_EQ(st["ok"], false);
  EXPECT_EQ(st["erro"], "Cadastre os dados da empresa antes de emitir.");

  ASSERT_EQ(chamar("entrar", Json::array({"admin", apoio_acesso::SENHA_INICIAL}))["ok"], true);
  Json e = chamar("escolher_certificado");
  EXPECT_EQ(e["ok"], false);
  EXPECT_EQ(e["erro"], "Disponível apenas no aplicativo.");
}
