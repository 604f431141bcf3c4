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
#include "tests/apoio/processo.hpp"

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

// Número JSON é esse número (12.345 não vira 12345 nem 1.5 vira texto); texto segue a regra da
// página. Sem janela, um arquivo de mesmo nome já em Downloads nunca é trocado. O openpyxl lê.
TEST_F(OperacoesArquivos, ExportarNumerosJsonENuncaTrocarSemJanela) {
  Json linhas = Json::array({Json::array({"Ana", 12.345}), Json::array({"Bia", 1.5}),
                             Json::array({"Caio", 1234}), Json::array({"Duda", -0.5}),
                             Json::array({"Eva", "R$ 1.234,56"}), Json::array({"Fabi", "12.345"})});
  Json a = api->chamar("exportar_tabela", Json::array({"xlsx", "Numeros", colunas(), linhas}));
  ASSERT_EQ(a["ok"], true) << a.dump();
  int status = -1;
  const std::string lido = apoio::executar(
      "/usr/bin/python3 -c 'import sys, openpyxl; ws = openpyxl.load_workbook(sys.argv[1]).active; "
      "print(\"|\".join(repr(r[1].value) for r in ws.iter_rows(min_row=2)))' " +
          apoio::aspas_shell(a["caminho"].get<std::string>()),
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(lido, "12.345|1.5|1234.0|-0.5|1234.56|12345.0\n");  // o texto "12.345" é milhar

  // A mesma exportação no mesmo minuto sugere o mesmo nome: vai para "nome (2).xlsx", e o
  // primeiro arquivo fica como estava.
  Json b = api->chamar("exportar_tabela", Json::array({"xlsx", "Numeros", colunas(), Json::array({Json::array({"Z", 1})})}));
  ASSERT_EQ(b["ok"], true) << b.dump();
  std::filesystem::path pa = a["caminho"].get<std::string>(), pb = b["caminho"].get<std::string>();
  if (pa.filename() == pb.filename()) FAIL() << "trocou o arquivo existente";
  if (pb.stem().string().find(" (2)") == std::string::npos) {
    // O minuto virou entre as duas chamadas: os nomes já diferem pela hora.
    EXPECT_NE(pa.stem(), pb.stem());
  }
  EXPECT_EQ(a["tamanho"].get<int64_t>(), static_cast<int64_t>(std::filesystem::file_size(pa)));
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
