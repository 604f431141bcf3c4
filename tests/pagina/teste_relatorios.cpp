// O painel da tela inicial e a tela dos relatórios na janela de verdade: os contadores e os
// gráficos desenhados em SVG com as vendas gravadas como o PDV grava, um relatório de vendas com
// os totais tipados, a DRE com as linhas em destaque, o estoque sem período, a data inválida, e a
// exportação com as colunas e os textos da tela (a planilha lida pelo openpyxl).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/comum/data_hora.hpp"
#include "core/database/database.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelta::Data;

// Uma venda de hoje menos `dias`, como o ponto de venda a grava (o instante sem fração).
void venda(int numero, int dias, const char* total, const char* forma, int64_t produto, const char* descricao) {
  using quelta::Decimal;
  using quelta::Valor;
  auto s = quelta::database::nova_sessao();
  auto v = s.novo("vendas");
  v.definir("numero", Valor(int64_t{numero}));
  v.definir("total", Decimal::de_texto(total));
  v.definir("forma_pagamento", forma);
  s.flush();
  s.executar("UPDATE vendas SET data = ? WHERE id = ?",
             {Data::hoje_utc().mais_dias(-dias).iso() + " 12:00:00", v.id()});
  auto i = s.novo("venda_itens");
  i.definir("venda_id", Valor(v.id()));
  i.definir("produto_id", Valor(produto));
  i.definir("descricao", descricao);
  i.definir("quantidade", Decimal::de_inteiro(1));
  i.definir("preco_unitario", Decimal::de_texto(total));
  i.definir("total", Decimal::de_texto(total));
  s.commit();
}

// Os testes de tela deste programa dividem a mesma pasta de dados: o que este grava sai no fim,
// passe ou falhe, para não mudar as contagens dos outros.
struct Limpeza {
  int64_t produto = 0;
  std::string arquivo;
  ~Limpeza() {
    try {
      auto s = quelta::database::nova_sessao();
      s.executar("DELETE FROM venda_itens WHERE venda_id IN (SELECT id FROM vendas WHERE numero BETWEEN 9001 AND 9003)");
      s.executar("DELETE FROM vendas WHERE numero BETWEEN 9001 AND 9003");
      if (produto) s.executar("DELETE FROM produtos WHERE id = ?", {produto});
      s.commit();
      if (!arquivo.empty()) std::filesystem::remove(arquivo);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "limpeza: " << e.what();
    }
  }
};

std::string rodar(const std::string& comando) {
  std::string saida;
  FILE* p = popen(comando.c_str(), "r");
  char b[512];
  while (p && fgets(b, sizeof b, p)) saida += b;
  if (p) pclose(p);
  return saida;
}

TEST(Relatorios, PainelInicialERelatorios) {
  fs::create_directories(pasta_pessoal_teste() / "Downloads");
  abrir_programa([&](Janela& j, VevazoApi&) {
    const json p = chamar_como_admin("salvar_produto", json::array({{{"codigo_barras", "7891000000028"}, {"descricao", "Café 500g"},
                                                              {"preco", "18,90"}, {"preco_custo", "11,00"}}}));
    ASSERT_EQ(p["ok"], true) << p.dump();
    const int64_t cafe = p["produto"]["id"];
    Limpeza limpeza{cafe, {}};
    venda(9001, 0, "37.80", "Pix", cafe, "Café 500g");
    venda(9002, 0, "18.90", "Dinheiro", cafe, "Café 500g");
    venda(9003, 3, "56.70", "Cartão de crédito", cafe, "Café 500g");

    entrar(j, "admin", SENHA_ADMIN);
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#grafico-vendas rect').length === 14"));
    EXPECT_EQ(texto(j, "#resumo-vendas-hoje .painel-valor"), "2");
    EXPECT_EQ(texto(j, "#resumo-total-hoje .painel-valor"), "R$ 56,70");
    // A última coluna é hoje, a quarta de trás para frente é a venda de 3 dias atrás, e o dia
    // sem venda no meio tem altura zero.
    EXPECT_EQ(js(j, "[...document.querySelectorAll('#grafico-vendas rect')].map(r => r.dataset.valor).slice(9).join(' ')"),
              "\"0 56.7 0 0 56.7\"");
    EXPECT_EQ(texto(j, "#painel-vendas .subtitulo"), "3 venda(s) — R$ 113,40");
    EXPECT_EQ(js(j, "[...document.querySelectorAll('#grafico-formas .grafico-valor')].map(t => t.textContent).join('|')"),
              "\"R$ 56,70|R$ 37,80|R$ 18,90\"");
    EXPECT_EQ(js(j, "document.querySelector('#grafico-produtos .grafico-rotulo').firstChild.nodeValue"), "\"Café 500g\"");
    capturar("painel_inicio.png");

    abrir_tela(j, "relatorios", "Relatórios");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#relatorio-chave option').length === 9"));
    const std::string inicio = Data::hoje_utc().mais_dias(-3).br();
    const std::string hoje = Data::hoje_utc().br();
    js(j, "(function(){var s=document.querySelector('#relatorio-chave');s.value='vendas';s.dispatchEvent(new Event('change'));})();true");
    digitar(j, "#relatorio-inicio", inicio);
    digitar(j, "#relatorio-fim", hoje);
    clicar(j, "#relatorio-gerar");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#tabela-relatorio tbody tr').length === 3"))
        << texto(j, "#relatorio-erro");
    EXPECT_EQ(texto(j, "#relatorio-titulo"), "Relatório de Vendas — " + inicio + " a " + hoje);
    EXPECT_EQ(js(j, "[...document.querySelectorAll('#tabela-relatorio tbody tr')].map(t => t.children[0].textContent).join(' ')"),
              "\"9001 9002 9003\"");
    EXPECT_EQ(texto(j, "#relatorio-total-0"), "Vendas3");
    EXPECT_EQ(texto(j, "#relatorio-total-1"), "FaturamentoR$ 113,40");
    EXPECT_EQ(texto(j, "#relatorio-total-2"), "Ticket médioR$ 37,80");
    capturar("relatorio_vendas.png");

    // Exportar: a planilha sai pela exportação de sempre, com as colunas tipadas e os textos da
    // tela, e é lida por quem não a escreveu (o valor em dinheiro volta a ser número).
    clicar(j, ".botao-exportar");
    clicar(j, ".acoes-mais [data-formato=xlsx]");
    std::optional<unsigned long> dialogo;
    ASSERT_TRUE(esperar([&] { return (dialogo = achar_janela("Salvar arquivo")).has_value(); }, 20s));
    focar(*dialogo);
    std::this_thread::sleep_for(700ms);
    teclar("Return");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent.startsWith('Arquivo salvo em ')"));
    const std::string caminho = texto(j, "#aviso").substr(std::string("Arquivo salvo em ").size());
    limpeza.arquivo = caminho;
    const std::string lido = rodar("/usr/bin/python3 -c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; "
                                   "print([c.value for c in ws[1]], [c.value for c in ws[ws.max_row]])\" '" + caminho + "'");
    EXPECT_NE(lido.find("'Nº', 'Data', 'Pagamento', 'Status', 'Itens', 'Total'"), std::string::npos) << lido;
    EXPECT_NE(lido.find("56.7]"), std::string::npos) << lido;

    js(j, "(function(){var s=document.querySelector('#relatorio-chave');s.value='dre';s.dispatchEvent(new Event('change'));})();true");
    clicar(j, "#relatorio-gerar");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#tabela-relatorio tbody tr').length === 9"));
    EXPECT_EQ(js(j, "document.querySelectorAll('#tabela-relatorio tr.destaque').length"), "3");
    EXPECT_EQ(texto(j, "#tabela-relatorio tr.destaque:last-child"), "(=) Resultado do períodoR$ 80,40");
    capturar("relatorio_dre.png");

    js(j, "(function(){var s=document.querySelector('#relatorio-chave');s.value='estoque';s.dispatchEvent(new Event('change'));})();true");
    EXPECT_EQ(js(j, "document.querySelector('#relatorio-inicio').closest('label').hidden"), "true");
    js(j, "(function(){var s=document.querySelector('#relatorio-chave');s.value='vendas';s.dispatchEvent(new Event('change'));})();true");
    digitar(j, "#relatorio-inicio", "31/02/2026");
    clicar(j, "#relatorio-gerar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#relatorio-erro').hidden"));
    EXPECT_EQ(texto(j, "#relatorio-erro"), "Data inválida (use DD/MM/AAAA).");
    digitar(j, "#relatorio-inicio", hoje);
    digitar(j, "#relatorio-fim", inicio);
    clicar(j, "#relatorio-gerar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#relatorio-erro').textContent.startsWith('A data final')"));
  });
}

}  // namespace
}  // namespace teste_janela
