// Operações fiscais pela ponte, sobre as bibliotecas simuladas do build: as chaves das respostas,
// o certificado testado com a senha guardada sem que ela volte, a guarda do teste do
// certificado pela permissão de parâmetros, e a emissão: cada operação pede a permissão do seu
// documento (nota de saída ou NFS-e), as falhas fiscais voltam como ok false com o texto, e a
// escolha do certificado só existe no aplicativo.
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

TEST_F(PonteFiscal, PermissaoPorDocumentoEFalhasComoResposta) {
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
