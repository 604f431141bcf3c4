// Os relatórios sobre fixtures pequenas com os resultados contados à mão: o período (padrão,
// recusas e os limites do dia com e sem fração), somas exatas, a curva ABC com os empates que o
// ponto flutuante erraria, o estoque, as movimentações, os documentos fiscais e a DRE.
#include <gtest/gtest.h>

#include "tests/core/services/relatorios/relatorios_apoio.hpp"

namespace {

using namespace quelta;
namespace rs = relatorio_service;
using relatorios_apoio::Relatorios;

// An empty start becomes the first day of the month of the given "today", and an empty end becomes
// that day itself, so with 15 December both blank give 1 to 15 December. The date is passed in,
// which keeps the result independent of the day the test runs.
TEST(Periodo, PadraoERecusas) {
  const rs::Periodo p = rs::ler_periodo("", "", Data(2026, 12, 15));
  EXPECT_EQ(p.inicio.iso(), "2026-12-01");
  EXPECT_EQ(p.fim.iso(), "2026-12-15");
  // Spaces around a date are trimmed before it is read. The start may fall in an earlier month
  // than today, since the default end of 15 December still comes after it.
  EXPECT_EQ(rs::ler_periodo(" 2026-11-03 ", "", Data(2026, 12, 15)).inicio.iso(), "2026-11-03");
  struct Caso {
    const char* inicio;
    const char* fim;
    const char* erro;
  };
  // The first four cases break the format or the calendar in different ways: month 13, day-first
  // order, a one-digit day and 30 February, which has the right shape but does not exist. The last
  // has two good dates in the wrong order and gets its own message. The third puts the bad date in
  // the end field, so both fields are checked.
  for (const Caso& c : {Caso{"2026-13-01", "", "Período inválido (use AAAA-MM-DD)."},
                        Caso{"01/12/2026", "", "Período inválido (use AAAA-MM-DD)."},
                        Caso{"", "2026-12-1", "Período inválido (use AAAA-MM-DD)."},
                        Caso{"2026-02-30", "", "Período inválido (use AAAA-MM-DD)."},
                        Caso{"2026-12-10", "2026-12-09", "A data final não pode ser anterior à inicial."}})
    EXPECT_EQ(MENSAGEM_DE(rs::ler_periodo(c.inicio, c.fim, Data(2026, 12, 15))), c.erro) << c.inicio << " " << c.fim;
}

// The string pins both the set of report keys and their order, and a space follows each key, the
// last one included. A report that is added, removed or moved has to be changed here too.
TEST_F(Relatorios, CatalogoEChaveDesconhecida) {
  std::string chaves;
  for (const auto& e : rs::relatorios()) chaves += e.chave + " ";
  EXPECT_EQ(chaves, "dre estoque faturamento vendas servicos mov_estoque curva_abc doc_fiscais nfse_iss ");
  // The key is matched after trimming and without regard to case, so " Vendas " finds "vendas". An
  // unknown key comes back inside the error message.
  EXPECT_EQ(gerar(" Vendas ")["titulo"], "Relatório de Vendas");
  EXPECT_EQ(MENSAGEM_DE(gerar("lucro")), "Relatório desconhecido: lucro");
  // O estoque não tem período: datas ruins não o impedem.
  EXPECT_EQ(gerar("estoque", "lixo", "lixo")["titulo"], "Relatório de Estoque");
}

// Os limites do dia valem para instantes gravados com fração (como esta retaguarda grava) e sem
// ela (como outro programa pode gravar): '2026-12-01 00:00:00' é do dia 1, mesmo sendo, como
// texto, menor que '2026-12-01 00:00:00.000000'.
TEST_F(Relatorios, LimitesDoPeriodoComESemFracao) {
  // Seven sales sit around the two edges of 1 to 15 December. Sales 1, 6 and 7 are just outside; 2
  // and 3 are the same first instant written in two ways; 4 and 5 are in the last second of the
  // 15th. Totals equal the sale numbers, so a wrong row also shows in the sum.
  venda(1, "2026-11-30 23:59:59.999999", "1");
  venda(2, "2026-12-01 00:00:00", "2");
  venda(3, "2026-12-01 00:00:00.000000", "3");
  venda(4, "2026-12-15 23:59:59", "4");
  venda(5, "2026-12-15 23:59:59.999999", "5");
  venda(6, "2026-12-16 00:00:00", "6");
  venda(7, "2026-12-16 00:00:00.000000", "7");
  const Json r = gerar("vendas", "2026-12-01", "2026-12-15");
  EXPECT_EQ(coluna(r, "numero"), "2|3|4|5");
  // A zero fraction is dropped on output, so sales 2 and 3 print alike although their stored texts
  // differ, while the .999999 of sale 5 is kept.
  EXPECT_EQ(coluna(r, "data"), "2026-12-01T00:00:00|2026-12-01T00:00:00|2026-12-15T23:59:59|2026-12-15T23:59:59.999999");
  // 2 + 3 + 4 + 5 = 14, and 14 / 4 = 3.50.
  EXPECT_EQ(totais(r), "Vendas=4; Faturamento=14.00; Ticket médio=3.50");
  // Sem datas, no dia 15: do dia 1 ao dia 15.
  EXPECT_EQ(coluna(gerar("vendas"), "numero"), "2|3|4|5");
}

// Sales are recorded out of numerical order, one of them cancelled and one a return, to separate
// what the report lists from what it adds up.
TEST_F(Relatorios, VendasTotaisExatos) {
  const int64_t p = produto("Café");
  venda(12, "2026-12-02 10:00:00.000000", "0.10", {{p, "Café", "1", "0.10"}}, "Pix");
  // Both lines hold the same product, and the report still counts two items: the column counts
  // sale lines, not distinct products.
  venda(10, "2026-12-02 11:00:00.000000", "0.20", {{p, "Café", "1", "0.10"}, {p, "Café", "1", "0.10"}});
  venda(11, "2026-12-03 09:00:00.000000", "99.00", {}, "Cartão", "Cancelada");
  // A finished record of type Devolucao stays out of both the rows and the totals. Were it
  // counted, the revenue would be 50.30.
  venda(13, "2026-12-03 09:30:00.000000", "50.00", {}, "Dinheiro", "Finalizada", "Devolucao");
  const Json r = gerar("vendas", "2026-12-01", "2026-12-31");
  // Rows follow the sale number, not the time or the order of recording: 12 was recorded first and
  // happened an hour before 10, yet it comes last.
  EXPECT_EQ(coluna(r, "numero"), "10|11|12");
  EXPECT_EQ(coluna(r, "itens"), "2|0|1");
  EXPECT_EQ(coluna(r, "status"), "Finalizada|Cancelada|Finalizada");
  // A cancelada aparece, mas não é receita. 0,10 + 0,20 é 0,30 exatos (em double seria
  // 0,30000000000000004), e o ticket médio 0,15.
  EXPECT_EQ(r["totais"][1]["valor"].get<double>(), 0.3);
  // Three rows are listed but Vendas is 2, because the cancelled sale is left out of the count as
  // well as the sum. The average is 0.30 / 2 = 0.15.
  EXPECT_EQ(totais(r), "Vendas=2; Faturamento=0.30; Ticket médio=0.15");
  // Each total carries a type beside its value: the count is "inteiro" and the average ticket
  // "moeda".
  EXPECT_EQ(r["totais"][0]["tipo"], "inteiro");
  EXPECT_EQ(r["totais"][2]["tipo"], "moeda");
  // With no sales in the period the average is 0.00; the division by a count of zero must not
  // reach the result.
  EXPECT_EQ(totais(gerar("vendas", "2027-01-01", "2027-01-31")), "Vendas=0; Faturamento=0.00; Ticket médio=0.00");
}

// Daily revenue joins three sources: sales, outgoing notes and services provided. Records that
// must not count get large or distinct values, so that one slipping in would change a visible sum.
TEST_F(Relatorios, FaturamentoPorDia) {
  venda(1, "2026-12-02 10:00:00", "0.10");
  // A fraction of one digit is also a valid stored instant. This sale belongs to day 2 and adds to
  // the 0.10 recorded that morning.
  venda(2, "2026-12-02 23:59:59.5", "0.20");
  venda(3, "2026-12-04 08:00:00", "7.00", {}, "Dinheiro", "Cancelada");
  inserir("notas_saida", {{"data_emissao", "2026-12-02 12:00:00"}, {"valor_total", "50.00"}, {"status", "Emitida"}});
  // A draft note does count as revenue here, unlike the three statuses tried next. It is the sole
  // reason why 3 December has a row.
  inserir("notas_saida", {{"data_emissao", "2026-12-03 12:00:00"}, {"valor_total", "20.00"}, {"status", "Rascunho"}});
  for (const char* st : {"Cancelada", "Rejeitada", "Denegada"})
    inserir("notas_saida", {{"data_emissao", "2026-12-03 12:00:00"}, {"valor_total", "1000"}, {"status", st}});
  inserir("nfse_documentos", {{"data_emissao", "2026-12-04 12:00:00"}, {"valor_servicos", "30.05"},
                              {"operacao", "Prestado"}, {"status", "Autorizada"}});
  // A service taken is an expense and a cancelled one is void, so neither 500 may appear. Day 4
  // must show just the 30.05 of the authorised service provided.
  inserir("nfse_documentos", {{"data_emissao", "2026-12-04 12:00:00"}, {"valor_servicos", "500"},
                              {"operacao", "Tomado"}, {"status", "Autorizada"}});
  inserir("nfse_documentos", {{"data_emissao", "2026-12-04 12:00:00"}, {"valor_servicos", "500"},
                              {"operacao", "Prestado"}, {"status", "Cancelada"}});
  const Json r = gerar("faturamento", "2026-12-01", "2026-12-31");
  // A day gets a row when some source has revenue on it; the empty days of December are absent,
  // not filled with zeros. The cancelled sale of day 4 would not create a row by itself, but the
  // service does.
  EXPECT_EQ(coluna(r, "dia"), "2026-12-02|2026-12-03|2026-12-04");
  // A soma do dia sai do SQL em centavos: 0,30 exatos (SUM de REAL daria 0,30000000000000004).
  EXPECT_EQ(r["linhas"][0]["pdv"].get<double>(), 0.3);
  EXPECT_EQ(coluna(r, "pdv"), "0.30|0.00|0.00");
  EXPECT_EQ(coluna(r, "notas"), "50.00|20.00|0.00");
  EXPECT_EQ(coluna(r, "servicos"), "0.00|0.00|30.05");
  EXPECT_EQ(coluna(r, "total"), "50.30|20.00|30.05");
  // The columns add up to the same figure as the rows: 0.30 + 70.00 + 30.05 = 100.35, and 50.30 +
  // 20.00 + 30.05 = 100.35.
  EXPECT_EQ(totais(r), "PDV=0.30; Notas de saída=70.00; Serviços=30.05; Total=100.35");
}

// A classe vem da participação acumulada exata, esta linha incluída: A até 80, B até 95, C além.
TEST_F(Relatorios, CurvaAbcClasses) {
  struct Caso {
    std::vector<const char*> valores;
    const char* classes;
    const char* acumulada;
  };
  // Since a row's own share is included, a lone product is already at 100 and falls in C, and a
  // leader with 85 is B, leaving no A at all. In the last case, adding the rounded 26.67 three
  // times would give 80.01 and turn the third row into B, so the comparison has to use the
  // unrounded share.
  const std::vector<Caso> casos = {
      {{"100"}, "C", "100.00"},
      {{"70", "20", "10"}, "A|B|C", "70.00|90.00|100.00"},
      {{"85", "15"}, "B|C", "85.00|100.00"},
      // 4/15 = 26,666...%: a terceira fecha em 80 exatos e é A.
      {{"4", "4", "4", "3"}, "A|A|A|C", "26.67|53.33|80.00|100.00"},
  };
  // Um mês para cada caso, no mesmo banco.
  int numero = 0, mes = 0;
  for (const Caso& c : casos) {
    // The month is one digit after a fixed "0", so this form holds up to nine cases. Each case
    // queries days 1 to 28 of its own month, which exist in every month, and the sales of the
    // other cases stay out.
    const std::string dia = "2026-0" + std::to_string(++mes) + "-05 10:00:00";
    for (const char* v : c.valores) {
      // Each value gets its own product, and the counter runs on across cases so descriptions and
      // sale numbers do not repeat. The item text is "Item" everywhere: the three 4s stay separate
      // rows because grouping goes by product, not by text.
      const int64_t p = produto(("P" + std::to_string(++numero)).c_str());
      venda(numero, dia.c_str(), v, {{p, "Item", "1", v}});
    }
    const std::string de = "2026-0" + std::to_string(mes) + "-01", ate = "2026-0" + std::to_string(mes) + "-28";
    const Json r = gerar("curva_abc", de.c_str(), ate.c_str());
    EXPECT_EQ(coluna(r, "classe"), c.classes) << c.valores.size();
    EXPECT_EQ(coluna(r, "acumulada"), c.acumulada) << c.valores.size();
  }
}

// Groups are built from the lines of sales and of outgoing notes together. Lines with a product
// are grouped by that product even when their texts differ; lines without one are grouped by
// description.
TEST_F(Relatorios, CurvaAbcGruposDeVendasENotas) {
  const int64_t cafe = produto("Café"), acucar = produto("Açúcar");
  venda(1, "2026-12-05 10:00:00", "30", {{cafe, "Café 500g", "2", "20"}, {acucar, "Açúcar", "1.5", "10"}});
  venda(2, "2026-12-06 10:00:00", "10", {{cafe, "Café torrado", "1", "10"}});
  venda(3, "2026-12-06 11:00:00", "999", {{acucar, "Açúcar", "1", "999"}}, "Dinheiro", "Cancelada");
  // The note is given no total of its own: its part of the curve comes from the item lines added
  // below.
  const int64_t nota = inserir("notas_saida", {{"data_emissao", "2026-12-07 10:00:00"}, {"status", "Emitida"}});
  const std::string n = std::to_string(nota), c = std::to_string(cafe);
  inserir("itens_nota_saida", {{"nota_saida_id", n.c_str()}, {"produto_id", c.c_str()}, {"descricao", "Café NF"},
                               {"quantidade", "3"}, {"valor_total", "30"}});
  // Frete appears twice without a product and becomes one group: quantity 2, value 10.
  for (const char* d : {"Frete", "Montagem", "Frete"})
    inserir("itens_nota_saida", {{"nota_saida_id", n.c_str()}, {"descricao", d}, {"quantidade", "1"}, {"valor_total", "5"}});
  // Item sem produto com a descrição de um produto: grupo próprio.
  inserir("itens_nota_saida", {{"nota_saida_id", n.c_str()}, {"descricao", "Açúcar"}, {"quantidade", "1"}, {"valor_total", "1"}});
  const Json r = gerar("curva_abc", "2026-12-01", "2026-12-31");
  // Coffee is a single group despite three different texts, with 2 + 1 + 3 = 6 units and 20 + 10 +
  // 30 = 60. Açúcar appears twice, once as the product and once as the loose line, and the
  // cancelled 999 is in neither. Both groups worth 10 have a fixed order.
  EXPECT_EQ(coluna(r, "descricao"), "Café 500g|Açúcar|Frete|Montagem|Açúcar");
  EXPECT_EQ(coluna(r, "quantidade"), "6.00|1.50|2.00|1.00|1.00");
  EXPECT_EQ(coluna(r, "valor"), "60.00|10.00|10.00|5.00|1.00");
  // The base is 60 + 10 + 10 + 5 + 1 = 86, so coffee has 60 / 86 = 69.77%.
  EXPECT_EQ(coluna(r, "participacao"), "69.77|11.63|11.63|5.81|1.16");
  // Acumulada: 69,77 (A), 81,40 (B), 93,02 (B), 98,84 e 100 (C).
  EXPECT_EQ(coluna(r, "classe"), "A|B|B|C|C");
  EXPECT_EQ(coluna(r, "posicao"), "1|2|3|4|5");
  EXPECT_EQ(totais(r), "Produtos=5; Faturamento=86.00; Classe A=1; Classe B=2; Classe C=2");
}

// Stock of each sign is crossed with zero and non-zero minimums, and the products are created out
// of alphabetical order because the report sorts by description.
TEST_F(Relatorios, EstoquePosicao) {
  produto("Bala", "0.10", "0.05", "0.333");
  produto("Arroz", "25", "19.99", "-2", "0");
  produto("Feijão", "9", "7", "-2", "5");
  produto("Milho", "3", "1", "4", "5");
  // An inactive product must leave both the rows and the totals; its 100 units at 1 would be hard
  // to miss.
  const int64_t inativo = produto("Zinco", "1", "1", "100");
  { auto s = empresa(); s.obter("produtos", inativo)->definir("ativo", Valor(false)); s.commit(); }
  const Json r = gerar("estoque");
  EXPECT_EQ(coluna(r, "descricao"), "Arroz|Bala|Feijão|Milho");
  // The minimum is tested before the sign. Feijão has -2 with a minimum of 5 and is "Abaixo do
  // mínimo", while Arroz has the same -2 with no minimum and is "Negativo".
  EXPECT_EQ(coluna(r, "situacao"), "Negativo|OK|Abaixo do mínimo|Abaixo do mínimo");
  // Negative stock gives negative value, -2 × 19.99 = -39.98, and lowers the total. Bala is 0.333
  // × 0.05 = 0.01665, shown as 0.02.
  EXPECT_EQ(coluna(r, "valor_custo"), "-39.98|0.02|-14.00|4.00");
  EXPECT_EQ(coluna(r, "valor_venda"), "-50.00|0.03|-18.00|12.00");
  // Os totais somam sem arredondar cada linha: 0,01665 entra inteiro.
  EXPECT_EQ(totais(r), "Itens=4; Valor a custo=-49.96; Valor a venda=-55.97; Abaixo do mínimo=2");
}

// The first entry lies on the opening instant of the period, without a fraction, and must be in;
// the last one is a microsecond earlier and must be out, or its 99 would swell the entries.
TEST_F(Relatorios, MovimentacoesDoPeriodo) {
  const int64_t p = produto("Arroz");
  const std::string id = std::to_string(p);
  inserir("movimentacoes_estoque", {{"produto_id", id.c_str()}, {"tipo", "Entrada"}, {"quantidade", "10.5"},
                                    {"estoque_apos", "10.5"}, {"criado_em", "2026-12-01 00:00:00"}});
  inserir("movimentacoes_estoque", {{"produto_id", id.c_str()}, {"tipo", "Saida"}, {"quantidade", "2.25"},
                                    {"estoque_apos", "8.25"}, {"motivo", "Venda"}, {"criado_em", "2026-12-02 10:00:00.000000"}});
  inserir("movimentacoes_estoque", {{"produto_id", id.c_str()}, {"tipo", "Ajuste"}, {"quantidade", "1"},
                                    {"estoque_apos", "9.25"}, {"criado_em", "2026-12-03 10:00:00.000000"}});
  inserir("movimentacoes_estoque", {{"produto_id", id.c_str()}, {"tipo", "Entrada"}, {"quantidade", "99"},
                                    {"estoque_apos", "99"}, {"criado_em", "2026-11-30 23:59:59.999999"}});
  const Json r = gerar("mov_estoque", "2026-12-01", "2026-12-31");
  // Movements are listed newest first, the reverse of the order of recording.
  EXPECT_EQ(coluna(r, "tipo"), "Ajuste|Saida|Entrada");
  EXPECT_EQ(coluna(r, "produto"), "Arroz|Arroz|Arroz");
  EXPECT_EQ(coluna(r, "estoque_apos"), "9.25|8.25|10.50");
  // Entradas and Saídas add quantities, while Ajustes is an integer and therefore prints without
  // decimals.
  EXPECT_EQ(totais(r), "Movimentações=3; Entradas=10.50; Saídas=2.25; Ajustes=1");
}

// The same four notes feed two reports that date them differently: "servicos" by issue and
// "nfse_iss" by competence month.
TEST_F(Relatorios, ServicosEIssPorCompetencia) {
  // Both party names are filled in on every note, so the "parte" column reveals which one the
  // report picked.
  const auto nfse = [&](const char* op, const char* num, const char* emissao, const char* comp, const char* valor,
                        const char* iss, const char* retido, const char* status) {
    inserir("nfse_documentos", {{"operacao", op}, {"numero", num}, {"data_emissao", emissao}, {"data_competencia", comp},
                                {"valor_servicos", valor}, {"base_calculo", valor}, {"valor_iss", iss},
                                {"iss_retido", retido}, {"status", status}, {"tomador_nome", "Cliente X"},
                                {"prestador_nome", "Fornecedor Y"},
                                {"discriminacao", "Manutenção preventiva mensal dos equipamentos de refrigeração da loja"}});
  };
  // This note tells the two dates apart: issued in December, but with a competence in November.
  nfse("Prestado", "7", "2026-12-03 10:00:00", "2026-11-30 12:00:00", "1000.00", "50.00", "1", "Autorizada");
  nfse("Prestado", "8", "2026-12-04 10:00:00", "2026-12-01 00:00:00", "200.00", "10.00", "0", "Autorizada");
  nfse("Prestado", "9", "2026-12-05 10:00:00", "2026-12-02 00:00:00", "300.00", "15.00", "0", "Cancelada");
  nfse("Tomado", "4", "2026-12-06 10:00:00", "2026-12-02 00:00:00", "80.00", "4.00", "1", "Autorizada");
  const Json r = gerar("servicos", "2026-12-01", "2026-12-31");
  EXPECT_EQ(coluna(r, "numero"), "7|8|9|4");
  // The other party is the customer on services provided and the supplier on services taken.
  EXPECT_EQ(coluna(r, "parte"), "Cliente X|Cliente X|Cliente X|Fornecedor Y");
  // The description is cut at 60 characters, not bytes: the accented letters count as one each,
  // and the cut leaves the final "ã" whole.
  EXPECT_EQ(r["linhas"][0]["discriminacao"], "Manutenção preventiva mensal dos equipamentos de refrigeraçã");
  // This report includes the cancelled note 9 in its sums: 1000 + 200 + 300 = 1500, and ISS 50 +
  // 10 + 15 + 4 = 79.
  EXPECT_EQ(totais(r), "Prestados=1500.00; Tomados=80.00; ISS total=79.00");

  const Json iss = gerar("nfse_iss", "2026-11-01", "2026-12-31");
  EXPECT_EQ(coluna(iss, "competencia"), "2026-11|2026-12");
  // Here the cancelled note and the service taken are both left out, so December has one note
  // instead of three. What remains is 1000 + 200 = 1200 and 50 + 10 = 60.
  EXPECT_EQ(coluna(iss, "notas"), "1|1");
  EXPECT_EQ(coluna(iss, "iss_retido"), "50.00|0.00");
  EXPECT_EQ(totais(iss), "Serviços=1200.00; ISS devido=60.00; ISS retido=50.00");
  // From 1 December on, note 7 disappears although it was issued on the 3rd, because its
  // competence is November.
  EXPECT_EQ(coluna(gerar("nfse_iss", "2026-12-01", "2026-12-31"), "competencia"), "2026-12");
}

// Four documents share one instant and are recorded in the reverse of the expected order, so the
// listing has to break the tie by kind of document and not by insertion.
TEST_F(Relatorios, DocumentosFiscais) {
  const int64_t forn = inserir("pessoas", {{"nome_razao_social", "Distribuidora Sul"}});
  const std::string f = std::to_string(forn);
  const char* mesmo = "2026-12-05 10:00:00.000000";
  inserir("cte_documentos", {{"numero", "55"}, {"data_emissao", mesmo}, {"transportadora_nome", "Transportes"},
                             {"valor_prestacao", "40"}, {"status_sefaz", "0"}});
  // Number 0 means not numbered yet and is shown as a dash. No status is given, and the row
  // reports "Rascunho".
  inserir("nfse_documentos", {{"numero", "0"}, {"operacao", "Tomado"}, {"data_emissao", mesmo}, {"valor_servicos", "30"}});
  // Model 65 makes an outgoing note an NFC-e; the other one, with no model given, is listed as
  // NF-e Saída.
  inserir("notas_saida", {{"numero", "101"}, {"serie", "1"}, {"modelo", "65"}, {"data_emissao", mesmo},
                          {"valor_total", "20"}, {"status", "Cancelada"}});
  inserir("notas_entrada", {{"numero", "9"}, {"fornecedor_id", f.c_str()}, {"data_emissao", mesmo},
                            {"valor_total", "10"}, {"status", "Escriturada"}});
  inserir("notas_saida", {{"numero", "100"}, {"serie", "1"}, {"data_emissao", "2026-12-04 09:00:00"},
                          {"valor_total", "15.5"}});
  inserir("cte_documentos", {{"numero", "56"}, {"data_emissao", "2026-12-06 00:00:00"}, {"valor_prestacao", "1"},
                             {"status_sefaz", "100"}});
  const Json r = gerar("doc_fiscais", "2026-12-01", "2026-12-31");
  EXPECT_EQ(coluna(r, "tipo"), "NF-e Saída|NF-e Entrada|NFC-e|NFS-e Tomado|CT-e|CT-e");
  EXPECT_EQ(coluna(r, "numero"), "100|9|101|—|55|56");
  EXPECT_EQ(coluna(r, "serie"), "1|—|1|—|—|—");
  EXPECT_EQ(coluna(r, "parte"), "—|Distribuidora Sul|—|—|Transportes|—");
  // A transport document shows its numeric SEFAZ status: 100 is printed, and 0 becomes a dash.
  EXPECT_EQ(coluna(r, "status"), "Rascunho|Escriturada|Cancelada|Rascunho|—|100");
  // Each kind has its own total, in order of name. The cancelled NFC-e is listed and its 20.00 is
  // added too, while CT-e is 40 + 1 = 41.
  EXPECT_EQ(totais(r), "Documentos=6; CT-e=41.00; NF-e Entrada=10.00; NF-e Saída=15.50; NFC-e=20.00; NFS-e Tomado=30.00");
}

// The sale total of 1000 differs on purpose from its items, which add up to 78: revenue has to
// come from the sale, and cost from the item quantities times the cost in the product record.
TEST_F(Relatorios, DreLinhas) {
  const int64_t cafe = produto("Café", "30", "12.50"), bala = produto("Bala", "1", "0.33");
  venda(1, "2026-12-02 10:00:00", "1000.00", {{cafe, "Café", "2.5", "75"}, {bala, "Bala", "3", "3"}});
  venda(2, "2026-12-02 11:00:00", "500.00", {{cafe, "Café", "1", "30"}}, "Dinheiro", "Cancelada");
  inserir("notas_saida", {{"data_emissao", "2026-12-03 12:00:00"}, {"valor_total", "400.00"}, {"status", "Emitida"}});
  inserir("nfse_documentos", {{"data_emissao", "2026-12-04 12:00:00"}, {"valor_servicos", "300.00"},
                              {"valor_iss", "15.00"}, {"operacao", "Prestado"}, {"status", "Autorizada"}});
  // A service taken enters as an expense of 120, but its ISS of 6.00 is not deducted; the tax line
  // holds just the 15.00 of the service provided.
  inserir("nfse_documentos", {{"data_emissao", "2026-12-04 12:00:00"}, {"valor_servicos", "120.00"},
                              {"valor_iss", "6.00"}, {"operacao", "Tomado"}, {"status", "Autorizada"}});
  // Purchases do not reduce the result: the 800 appears as a separate total. The draft entry of
  // 900 is left out even there.
  inserir("notas_entrada", {{"data_emissao", "2026-12-04 12:00:00"}, {"valor_total", "800"}, {"status", "Escriturada"}});
  inserir("notas_entrada", {{"data_emissao", "2026-12-04 12:00:00"}, {"valor_total", "900"}, {"status", "Rascunho"}});
  const Json r = gerar("dre", "2026-12-01", "2026-12-31");
  EXPECT_EQ(coluna(r, "descricao"),
            "Receita com vendas (PDV)|Receita com notas de saída|Receita com serviços (NFS-e)|(=) Receita bruta|"
            "(−) ISS sobre serviços|(=) Receita líquida|(−) Custo das mercadorias vendidas|(−) Serviços tomados|"
            "(=) Resultado do período");
  // Custo: 2,5 × 12,50 + 3 × 0,33 = 32,24; a venda cancelada não entra.
  EXPECT_EQ(coluna(r, "valor"), "1000.00|400.00|300.00|1700.00|-15.00|1685.00|-32.24|-120.00|1532.76");
  // The highlighted rows are the three subtotals: 1700, then 1700 - 15 = 1685, then 1685 - 32.24 -
  // 120 = 1532.76. The margin divides by the net revenue; over the gross 1700 it would be 90.16.
  EXPECT_EQ(coluna(r, "destaque"), "não|não|não|sim|não|sim|não|não|sim");
  // Margem: 1532,76 / 1685 = 90,965...%.
  EXPECT_EQ(totais(r), "Receita bruta=1700.00; Resultado=1532.76; Margem=90.96; Compras escrituradas=800.00");
}

}  // namespace
