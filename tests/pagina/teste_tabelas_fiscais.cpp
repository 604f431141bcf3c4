// Telas das tabelas fiscais na janela de verdade: a busca de CFOP filtrando por texto e tipo, e a
// tabela IBPT importada pelo diálogo de abrir (o caminho digitado como o usuário faria), com o
// resumo da aplicação aos produtos e o percentual gravado no produto.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/apoio/pasta_dados.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The process id in the folder name keeps simultaneous runs apart. The CFOP part only reads the
// table; the IBPT part needs the product saved first, because the import applies the rates to
// products already registered.
TEST(TabelasFiscais, BuscaDeCfopEImportacaoDoIbptPeloDialogo) {
  const fs::path pasta = fs::path("/tmp") / ("qzibpt" + std::to_string(getpid()));
  fs::create_directories(pasta);
  const fs::path csv = pasta / "ibptsp.csv";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // dialog opens it. Fields are split by semicolons, which leaves the comma free for decimals.
  std::ofstream(csv, std::ios::binary) << "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;versao\n"
                                          "22030000;;0;Cerveja;13,45;15,10;25,00;0;26.1.A\n";
  abrir_programa([&](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    // The NCM is the same as the code on the CSV line; that match is what gives this product its
    // percentage.
    const json salvo = api.chamar("salvar_produto", json::array({{{"codigo_barras", "7891000000011"}, {"descricao", "Cerveja lata"},
                                                         {"preco", "5"}, {"ncm", "22030000"}}}));
    ASSERT_EQ(salvo["ok"], true) << salvo.dump();

    abrir_tela(j, "cfops", "CFOP");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#cfop-linhas tr').length === 42")) << texto(j, "#cfop-total");
    digitar(j, "#cfop-filtro", "devolução de compra");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#cfop-linhas tr').length === 4")) << texto(j, "#cfop-total");
    js(j, "(function(){var s=document.querySelector('#cfop-tipo');s.value='Saida';s.dispatchEvent(new Event('change'));})();true");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#cfop-linhas tr').length === 4"));
    // The type filter stays on Saida while the text changes, so both apply, and the search finds a
    // code as well as a description.
    digitar(j, "#cfop-filtro", "5202");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#cfop-linhas tr').length === 1"));
    EXPECT_EQ(texto(j, "#cfop-linhas tr"), "5202Devolução de compra para comercializaçãoSaídaEstadualSimSim");
    capturar("cfop_busca.png");

    abrir_tela(j, "ibpt", "Tabela IBPT");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#ibpt-estado [data-campo=ibpt_registros]')"));
    EXPECT_EQ(texto(j, "#ibpt-estado [data-campo=ibpt_registros]"), "Linhas da tabela IBPT: 0");
    // Typed in lower case; the result must show the UF as SP.
    digitar(j, "#ibpt-uf", "sp");
    clicar(j, "#ibpt-importar");
    escolher_no_dialogo("Importar tabela IBPT", csv.string());
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#ibpt-resultado').dataset.tipo === 'sucesso'", 20s))
        << texto(j, "#ibpt-resultado");
    // The product counts add up: 1 updated + 6 without NCM + 0 outside the table = 7 active. The
    // other six were already in the database, so a change in the sample products changes this
    // text.
    EXPECT_EQ(texto(j, "#ibpt-resultado"),
              "1 linhas importadas, 0 substituídas (UF SP, versão 26.1.A).Produtos: 7 produtos ativos · 1 atualizados · 6 sem NCM · 0 com NCM fora da tabela.");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#ibpt-estado [data-campo=ibpt_versao]').textContent === 'Versão: 26.1.A'"));
    capturar("ibpt_importado.png");
    const json p = api.chamar("obter_produto", json::array({salvo["produto"]["id"]}));
    // 13.45 national federal + 25.00 state + 0 municipal = 38.45; the 15.10 for imported goods
    // stays out.
    EXPECT_EQ(p["produto"]["percentual_tributos"], 38.45) << p.dump();
  });
  // A failed ASSERT inside the lambda returns only from the lambda, so the folder is still
  // removed.
  fs::remove_all(pasta);
}

}  // namespace
}  // namespace teste_janela
