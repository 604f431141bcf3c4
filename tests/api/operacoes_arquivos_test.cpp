// Operações da ponte sobre arquivos e boletos sem banco: exportar_tabela (montagem, pergunta de
// onde salvar sem janela, gravação) e conferir_boleto (linha digitável de verdade e recusa).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "core/boleto/nucleo.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using quelta::Json;

class OperacoesArquivos : public apoio_acesso::Instalacao {
 protected:
  void SetUp() override {
    Instalacao::SetUp();
    api = std::make_unique<quelta::api::VevazoApi>();
    admin_sem_troca_de_senha();
    ASSERT_EQ(api->chamar("entrar", Json{{"login", "admin"}, {"senha", apoio_acesso::SENHA_INICIAL}})["ok"], true);
  }
  std::unique_ptr<quelta::api::VevazoApi> api;

  static Json colunas() {
    return Json::array({Json{{"nome", "cliente"}, {"rotulo", "Cliente"}, {"tipo", "texto"}},
                        Json{{"nome", "valor"}, {"rotulo", "Valor"}, {"tipo", "moeda"}}});
  }
};

TEST_F(OperacoesArquivos, ExportarSemJanelaGravaEmDownloadsOQueAPaginaMostrou) {
  Json linhas = Json::array({Json::array({"Ana", "R$ 1.234,56"}), Json::array({"Bruno", nullptr})});
  Json r = api->chamar("exportar_tabela", Json::array({"CSV", "Contas a Receber", colunas(), linhas}));
  ASSERT_EQ(r["ok"], true) << r.dump();
  std::filesystem::path caminho = r["caminho"].get<std::string>();
  EXPECT_EQ(caminho.parent_path(), raiz / "Downloads");
  EXPECT_EQ(caminho.extension(), ".csv");
  EXPECT_EQ(caminho.filename().string().rfind("contas-a-receber-", 0), 0u);
  EXPECT_EQ(r["linhas"], 2);
  ASSERT_TRUE(std::filesystem::exists(caminho));
  EXPECT_EQ(r["tamanho"].get<int64_t>(), static_cast<int64_t>(std::filesystem::file_size(caminho)));
  std::ifstream f(caminho, std::ios::binary);
  std::stringstream conteudo;
  conteudo << f.rdbuf();
  EXPECT_EQ(conteudo.str(), "\xEF\xBB\xBF" "Cliente;Valor\r\nAna;R$ 1.234,56\r\nBruno;\r\n");
}

TEST_F(OperacoesArquivos, ExportarRecusasRespondemOkFalsoSemGravar) {
  struct Caso {
    Json linhas;
    std::string formato;
    std::string erro;
  } casos[] = {
      {Json::array(), "xlsx", "Não há nada para exportar nesta listagem."},
      {Json::array({Json::array({"a", "1"})}), "ods", "Formato de exportação desconhecido: ods"},
  };
  for (const Caso& c : casos) {
    Json r = api->chamar("exportar_tabela", Json::array({c.formato, "Lista", colunas(), c.linhas}));
    EXPECT_EQ(r["ok"], false) << c.formato;
    EXPECT_EQ(r["erro"], c.erro) << c.formato;
  }
  EXPECT_FALSE(std::filesystem::exists(raiz / "Downloads") &&
               !std::filesystem::is_empty(raiz / "Downloads"));
}

TEST_F(OperacoesArquivos, ConferirBoletoLeALinhaERecusaOQueNaoEhBoleto) {
  std::string barras = quelta::boleto::montar_codigo_barras(
      "341", quelta::Data(2026, 12, 28), quelta::Decimal::de_texto("150.00"),
      "1090000016005171234570001");
  std::string linha = quelta::boleto::linha_digitavel(barras);
  Json r = api->chamar("conferir_boleto", Json::array({linha}));
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["codigo_barras"], barras);
  EXPECT_EQ(r["banco_codigo"], "341");
  EXPECT_EQ(r["dv_confere"], true);
  EXPECT_DOUBLE_EQ(r["valor"].get<double>(), 150.0);

  Json ruim = api->chamar("conferir_boleto", Json::array({"1234"}));
  EXPECT_EQ(ruim["ok"], false);
  EXPECT_FALSE(ruim["erro"].get<std::string>().empty());
}

}  // namespace
