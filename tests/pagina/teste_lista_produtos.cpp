// A lista de produtos pede ao sistema só a página à vista: contador e faixa com o total da lista,
// ordem do pt-BR entre as páginas, busca sem acento, colunas do esquema (o estoque inclusive),
// um texto que parece código chegando à tela como texto, e exportar levando a lista inteira.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/janela/ambiente_x.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;

// Fecha a chamada, abre outra e termina num separador de linha cru (U+2028): a resposta vai à
// página como literal JSON, e isto tem de aparecer na célula como texto.
const std::string ESTRANHO = "Caixa \"});window.__invadido=1;//\xE2\x80\xA8" "fim";

TEST(ListaProdutos, PaginaDoSistemaNaOrdemDoPtBrComBuscaEExportacaoDaListaInteira) {
  fs::create_directories(pasta_pessoal_teste() / "Downloads");
  abrir_programa([](Janela& j, VevazoApi&) {
    std::vector<std::string> descricoes = {"Zazid", "Água mineral", "açúcar cristal", ESTRANHO};
    for (int i = 0; i < 120; ++i) {
      char d[16];
      std::snprintf(d, sizeof d, "Item %03d", i);
      descricoes.emplace_back(d);
    }
    std::vector<int64_t> criados;
    for (size_t i = 0; i < descricoes.size(); ++i) {
      const json r = chamar_como_admin("salvar_produto", json::array({{{"codigo_barras", std::to_string(7000 + i)},
                                                                       {"descricao", descricoes[i]}, {"preco", "2,50"}}}));
      ASSERT_EQ(r["ok"], true) << r.dump();
      criados.push_back(r["produto"]["id"]);
    }
    // Os testes seguintes deste programa usam o mesmo banco: os produtos saem no fim.
    struct Limpeza {
      std::vector<int64_t>& ids;
      ~Limpeza() {
        for (int64_t id : ids) chamar_como_admin("excluir_produto", json::array({id}));
      }
    } limpeza{criados};
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "produtos", "Gerenciar Produtos");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length === 50"));
    // Os produtos de exemplo semeados também estão na lista.
    const int n = std::stoi(js(j, "parseInt(document.querySelector('#lista-contador').textContent.replace(/\\./g, ''))"));
    ASSERT_GE(n, 124);
    EXPECT_EQ(texto(j, "#lista-faixa"), "1–50 de " + std::to_string(n));
    capturar("lista_produtos_paginada.png");
    const json cab = tabela_desenhada(j)[0];
    EXPECT_EQ(cab[0], "Código de barras");
    EXPECT_EQ(cab[4], "Estoque");
    // Entre os semeados, os nossos na ordem do pt-BR (sem caixa e sem acento).
    std::vector<std::string> nossos;
    for (const json& d : coluna(j, 1))
      if (d == "açúcar cristal" || d == "Água mineral" || d == ESTRANHO) nossos.push_back(d);
    EXPECT_EQ(nossos, (std::vector<std::string>{"açúcar cristal", "Água mineral", ESTRANHO}));
    EXPECT_EQ(js(j, "String(window.__invadido)"), "\"undefined\"");

    // A última página vem do sistema com o resto, na mesma ordem.
    const int paginas = (n + 49) / 50;
    for (int p = 1; p < paginas; ++p) clicar(j, "#lista-proxima");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#lista-faixa').textContent.startsWith('" +
                                  std::to_string((paginas - 1) * 50 + 1) + "–')"));
    EXPECT_EQ(coluna(j, 1).back(), "Zazid");

    // A busca sem acento volta à primeira página, com o total da busca.
    digitar(j, "#lista-busca", "AGUA");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#lista-contador').textContent === '1 registro'"));
    EXPECT_EQ(coluna(j, 1), json::array({"Água mineral"}));

    // Exportar leva todas as linhas da lista (a busca vale), não só a página à vista.
    digitar(j, "#lista-busca", "item");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#lista-contador').textContent === '120 registros'"));
    const fs::path arquivo = exportar_pela_tela(j, "csv");
    const std::string csv = ler_arquivo(arquivo);
    // A pasta Downloads é a mesma dos outros testes: o arquivo não fica para o diálogo seguinte
    // perguntar se substitui.
    fs::remove(arquivo);
    size_t linhas = 0;
    for (char c : csv) linhas += c == '\n';
    EXPECT_EQ(linhas, 121u);  // cabeçalho e os 120
    EXPECT_NE(csv.find("Item 119"), std::string::npos);
  });
}

}  // namespace
}  // namespace teste_janela
