// Operações fiscais pela ponte, sobre as bibliotecas simuladas do build: as chaves das respostas,
// o certificado testado com a senha guardada sem que ela volte, e a guarda do teste do
// certificado pela permissão de parâmetros.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "tests/api/apoio_acesso.hpp"
#include "tests/apoio/certificado_a1.hpp"

namespace {

using namespace quelta;
using api::VevazoApi;

class PonteFiscal : public apoio_acesso::Instalacao {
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

TEST_F(PonteFiscal, SituacaoAvisosECertificado) {
  const std::string senha = "Cofre#Loja-55";
  const auto a1 = raiz / "a1.pfx";
  apoio::gerar_certificado_a1(a1, senha, "PADARIA ZIVOZO LTDA:11222333000181", 120);
  int64_t ana = criar_usuario("Ana", "ana", "senha-ana");
  vincular(ana, criar_grupo("Caixa", "Produtos"));
  criar_usuario("Dono", "dono", "senha-dono");
  ASSERT_EQ(chamar("entrar", Json::array({"dono", "senha-dono"}))["ok"], true);
  Json salvo = chamar("salvar_configuracao",
                      Json::array({"empresa", {{"razao_social", "Padaria Zivozo Ltda"}, {"cnpj", "11.222.333/0001-81"},
                                               {"uf", "SP"}, {"codigo_ibge_municipio", "3550308"},
                                               {"caminho_certificado", a1.string()}, {"senha_certificado", senha}}}));
  ASSERT_EQ(salvo["ok"], true) << salvo.dump();

  Json st = chamar("situacao_fiscal");
  for (const char* k : {"biblioteca", "configuracao", "pode_emitir", "instrucoes"}) EXPECT_TRUE(st.contains(k)) << k;
  EXPECT_EQ(st["biblioteca"]["completo"], true);
  EXPECT_EQ(st["pode_emitir"], true) << st.dump();
  EXPECT_EQ(chamar("situacao_fiscal_nfse")["configuracao"]["pendencias"][0], "Emissão de NFS-e não habilitada.");

  Json c = chamar("testar_certificado");
  EXPECT_EQ(c["ok"], true) << c.dump();
  EXPECT_EQ(c["cnpj_confere"], true);
  EXPECT_EQ(c["dias_para_vencer"], 120);
  Json av = chamar("avisos_configuracao");
  EXPECT_EQ(av["itens"].back()["titulo"], "Certificado digital");
  EXPECT_EQ(av["itens"].back()["ok"], true);
  for (const Json& r : {st, c, av}) EXPECT_EQ(r.dump().find(senha), std::string::npos);

  // Quem não tem a permissão dos parâmetros vê a situação, mas não testa o certificado.
  ASSERT_EQ(chamar("entrar", Json::array({"ana", "senha-ana"}))["ok"], true);
  EXPECT_EQ(chamar("situacao_fiscal")["ok"], true);
  EXPECT_EQ(chamar("testar_certificado")["sem_permissao"], true);
  chamar("sair");
  EXPECT_EQ(chamar("avisos_configuracao")["requer_login"], true);
}
