// Listagem das parcelas, conciliação, saldos, fluxo de caixa e sugestão de encargos sobre um
// pequeno conjunto de títulos e baixas.
#include <gtest/gtest.h>

#include "tests/core/services/financeiro/financeiro_apoio.hpp"

using namespace quelta;
using namespace financeiro_apoio;

class Consultas : public Financeiro {};

TEST_F(Consultas, ListagemDasParcelasPorSituacao) {
  // The date is taken in UTC, the same clock used further down to work out the days overdue.
  const std::string hoje = Data::hoje_utc().iso();
  auto atrasada = titulo("Receber", "100", 1, "2025-01-10");
  titulo("Receber", "40", 1, "2099-01-01");
  auto hoje_pagar = titulo("Pagar", "30", 1, hoje.c_str());
  auto paga = titulo("Receber", "20", 1, "2025-01-05");
  ASSERT_EQ(baixar(paga[0], {{"valor_principal", "20"}}), "Paga 0.00");
  ASSERT_EQ(baixar(atrasada[0], {{"valor_principal", "25"}}), "Parcial 75.00");
  // This title is cancelled next, and its 500 must not appear in any total below, not even under
  // "todas".
  titulo("Receber", "500", 1, "2025-01-11");
  {
    // The inner block ends this session before the one used by the queries is opened.
    auto s = empresa();
    documento_service::executar_acao(s, "titulos", titulo_id, "cancelar");
  }
  auto s = empresa();
  // Open parcels are 100, 40 and 30, which add up to 170. The first has 25 paid, so the balance is
  // 75 + 40 + 30 = 145, and the overdue part is 75 + 30 = 105. "todas" adds the settled 20. The
  // last case shows that the end date is included: the parcel due on the 10th enters and the one
  // due on the 5th does not.
  struct Caso {
    std::optional<std::string> tipo;
    std::string situacao;
    std::optional<std::string> inicio, fim;
    Json esperado;  // total, valor_total, saldo_total, vencidas, valor_vencido
  } casos[] = {
      {std::nullopt, "abertas", {}, {}, {3, 170, 145, 2, 105}},
      {"Receber", "abertas", {}, {}, {2, 140, 115, 1, 75}},
      {"Pagar", "vencidas", {}, {}, {1, 30, 30, 1, 30}},
      {std::nullopt, "liquidadas", {}, {}, {1, 20, 0, 0, 0}},
      {std::nullopt, "todas", {}, {}, {4, 190, 145, 2, 105}},
      {std::nullopt, "todas", "2025-01-06", "2025-01-10", {1, 100, 75, 1, 75}},
  };
  for (const auto& c : casos) {
    Json r = fs::listar_parcelas(s, c.tipo, c.situacao, c.inicio, c.fim);
    EXPECT_EQ((Json{r["total"], r["valor_total"], r["saldo_total"], r["vencidas"], r["valor_vencido"]}), c.esperado)
        << c.tipo.value_or("-") << " " << c.situacao;
  }
  Json r = fs::listar_parcelas(s, std::nullopt, "vencidas");
  ASSERT_EQ(r["linhas"].size(), 2u);
  // The expected value is computed from today because the delay grows with each day that passes.
  EXPECT_EQ(r["linhas"][0]["dias_atraso"], Data::hoje_utc().dias_desde_1970() - Data(2025, 1, 10).dias_desde_1970());
  // The overdue rows come by due date, so the parcel from January with 25 already paid is first.
  EXPECT_EQ(r["linhas"][0]["liquidado"], 25.0);
  // The dash stands in for the person when the title has none.
  EXPECT_EQ(r["linhas"][0]["pessoa"], "—");
  EXPECT_EQ(r["linhas"][1]["id"], hoje_pagar[0]);  // vence hoje às 00:00: já vencida, 0 dias
  EXPECT_EQ(r["linhas"][1]["dias_atraso"], 0);
  EXPECT_EQ(MENSAGEM_DE(fs::listar_parcelas(s, "Outro", "abertas")), "Tipo desconhecido: Outro");
  EXPECT_EQ(MENSAGEM_DE(fs::listar_parcelas(s, std::nullopt, "pagas")), "Situação desconhecida: pagas");
  // The filter takes ISO dates alone; the day-first form is refused rather than reinterpreted.
  EXPECT_EQ(MENSAGEM_DE(fs::listar_parcelas(s, std::nullopt, "todas", "10/01/2025")), "Data inválida (use AAAA-MM-DD).");
}

TEST_F(Consultas, SaldosEConciliacao) {
  const int64_t banco = conta("Banco", "100");
  // The balance of 7 is there to be noticed if the inactive account were counted: the total would
  // be 142 instead of 135.
  const int64_t inativa = conta("Antiga", "7");
  {
    auto s = empresa();
    s.obter("contas_caixa", inativa)->definir("ativo", false);
    s.commit();
  }
  auto r = titulo("Receber", "100");
  auto p = titulo("Pagar", "50");
  // Money moved is principal plus interest less discount: 100 − 10 = 90 comes in here, and 50 + 5
  // = 55 goes out on the next line.
  baixar(r[0], {{"valor_principal", "100"}, {"desconto", "10"}, {"conta_caixa_id", banco}, {"data_pagamento", "2025-02-01"}});
  baixar(p[0], {{"valor_principal", "50"}, {"juros", "5"}, {"conta_caixa_id", banco}, {"data_pagamento", "2025-02-03"}});
  // This payment names no account. It stays out of the account balances but shows up in the
  // reconciliation list when no account is chosen.
  auto sem_conta = titulo("Receber", "30");
  baixar(sem_conta[0], {{"valor_principal", "30"}});
  auto s = empresa();
  Json saldos = fs::saldos_contas(s);
  ASSERT_EQ(saldos["contas"].size(), 1u);
  EXPECT_EQ(saldos["contas"][0]["entradas"], 90.0);
  EXPECT_EQ(saldos["contas"][0]["saidas"], 55.0);
  // 100 at the start, plus 90, less 55.
  EXPECT_EQ(saldos["contas"][0]["saldo"], 135.0);
  EXPECT_EQ(saldos["saldo_total"], 135.0);

  Json lista = fs::lancamentos_conciliacao(s, banco, std::nullopt, std::nullopt, false);
  ASSERT_EQ(lista["total"], 2);
  EXPECT_EQ(lista["linhas"][0]["tipo"], "Saída");  // mais recente primeiro
  EXPECT_EQ(lista["linhas"][0]["valor"], 55.0);
  EXPECT_EQ(lista["linhas"][1]["valor"], 90.0);
  // The pending value adds amounts without sign, 55 + 90, so it is not a net balance.
  EXPECT_EQ(lista["valor_pendente"], 145.0);
  const int64_t id = lista["linhas"][1]["id"];
  // The return value counts the payments found, so the unknown id is passed over without an error.
  EXPECT_EQ(fs::conciliar(s, {id, 9999}, true), 1);
  EXPECT_EQ(fs::conciliar(s, {id}, true), 1);  // já conciliada: a data é renovada e conta
  // The last argument leaves out what is already reconciled. The 90 of the 1st is reconciled and
  // the 55 of the 3rd is outside the dates, so nothing remains.
  lista = fs::lancamentos_conciliacao(s, banco, "2025-02-01", "2025-02-02", true);
  EXPECT_EQ(lista["total"], 0);
  lista = fs::lancamentos_conciliacao(s, std::nullopt, std::nullopt, std::nullopt, false);
  EXPECT_EQ(lista["total"], 3);
  EXPECT_EQ(lista["conciliados"], 1);
  // With the 90 reconciled, 55 and the 30 without an account are still pending.
  EXPECT_EQ(lista["valor_pendente"], 85.0);
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db", "SELECT data_conciliacao IS NOT NULL FROM liquidacoes_parcela WHERE id = " + std::to_string(id)), "1");
  EXPECT_EQ(fs::conciliar(s, {id}, false), 1);
  // Undoing the reconciliation also clears its date, which ifnull shows as "-".
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db", "SELECT conciliado || ' ' || ifnull(data_conciliacao, '-') FROM liquidacoes_parcela WHERE id = " + std::to_string(id)), "0 -");
  EXPECT_EQ(MENSAGEM_DE(fs::conciliar(s, {}, true)), "Selecione ao menos um lançamento.");
}

// O saldo de partida é o das contas no começo do período; o que entrou dentro dele aparece no dia
// em que entrou, uma vez só.
TEST_F(Consultas, FluxoDeCaixa) {
  const int64_t banco = conta("Banco", "1000");
  auto antiga = titulo("Receber", "100", 1, "2025-01-10");
  // Paid before the period starts, so it belongs to the opening balance: 1000 + 100 = 1100.
  baixar(antiga[0], {{"valor_principal", "100"}, {"conta_caixa_id", banco}, {"data_pagamento", "2025-01-15"}});
  auto parcial = titulo("Receber", "250", 1, "2025-02-10");
  // 50 less 5 of discount brings in 45, while the parcel falls by the full 50 and leaves 200 to be
  // received on the 10th.
  baixar(parcial[0], {{"valor_principal", "50"}, {"desconto", "5"}, {"conta_caixa_id", banco}, {"data_pagamento", "2025-02-05"}});
  titulo("Pagar", "80", 1, "2025-02-10");
  titulo("Pagar", "999", 1, "2025-03-10");  // fora do período
  titulo("Receber", "777", 1, "2025-02-12");
  {
    auto s = empresa();
    documento_service::executar_acao(s, "titulos", titulo_id, "cancelar");
  }
  auto s = empresa();
  Json f = fs::fluxo_caixa(s, "2025-02-01", "2025-02-28");
  EXPECT_EQ(f["saldo_inicial"], 1100.0);
  // Days without movement produce no row. The 12th is missing too, because its title was
  // cancelled.
  ASSERT_EQ(f["linhas"].size(), 2u) << f.dump();
  EXPECT_EQ(f["linhas"][0], (Json{{"dia", "2025-02-05"}, {"receber_previsto", 0.0}, {"pagar_previsto", 0.0},
                                  {"recebido", 45.0}, {"pago", 0.0}, {"resultado_previsto", 0.0},
                                  {"resultado_realizado", 45.0}, {"saldo_projetado", 1145.0}}));
  // The forecast uses the open balance of 200, not the original 250, since the part already
  // received appears on the 5th.
  EXPECT_EQ(f["linhas"][1]["receber_previsto"], 200.0);
  EXPECT_EQ(f["linhas"][1]["pagar_previsto"], 80.0);
  // 1145 from the previous row, plus 200, less 80.
  EXPECT_EQ(f["linhas"][1]["saldo_projetado"], 1265.0);
  EXPECT_EQ(f["a_receber"], 200.0);
  EXPECT_EQ(f["recebido"], 45.0);
  EXPECT_EQ(f["saldo_projetado"], 1265.0);
  EXPECT_EQ(MENSAGEM_DE(fs::fluxo_caixa(s, "2025-03-01", "2025-02-01")), "A data final não pode ser anterior à inicial.");
  EXPECT_EQ(MENSAGEM_DE(fs::fluxo_caixa(s, "2025-13-01", std::nullopt)), "Data inválida (use AAAA-MM-DD).");
  // Sem datas: do dia 1º do mês até 90 dias adiante; uma parcela que vence hoje entra.
  titulo("Receber", "12", 1, Data::hoje_utc().iso().c_str());
  Json padrao = fs::fluxo_caixa(s, std::nullopt, std::nullopt);
  EXPECT_EQ(padrao["a_receber"], 12.0);
}

TEST_F(Consultas, SugestaoDeEncargos) {
  {
    auto s = empresa();
    auto e = s.consulta("empresas").ordenar("id").primeiro();
    // A company row is needed to hold the rates, so one is created when the database has none.
    if (!e) {
      e = s.novo("empresas");
      e->definir("razao_social", Valor(std::string("Loja")));
    }
    e->definir("juros_mora_mensal", Decimal::de_texto("1"));
    e->definir("multa_atraso", Decimal::de_texto("2"));
    // The rates must be committed before the calls below, which use another session.
    s.commit();
  }
  auto p = titulo("Receber", "1000", 1, "2025-01-10");
  auto s = empresa();
  // Interest is 1% a month in proportion to the days over 30: 1000 × 0.01 × 10 / 30 = 3.33. The
  // fine is a flat 2%, or 20. Objects are compared whole, so when nothing is overdue, on the due
  // date or before it, the answer must carry no "total" key.
  struct Caso {
    const char* data;
    Json esperado;
  } casos[] = {
      {"2025-01-20", {{"dias_atraso", 10}, {"juros", 3.33}, {"multa", 20.0}, {"saldo", 1000.0}, {"total", 1023.33}}},
      {"2025-01-10", {{"dias_atraso", 0}, {"juros", 0.0}, {"multa", 0.0}, {"saldo", 1000.0}}},
      {"2025-01-01", {{"dias_atraso", 0}, {"juros", 0.0}, {"multa", 0.0}, {"saldo", 1000.0}}},
  };
  for (const auto& c : casos) EXPECT_EQ(fs::sugerir_encargos(s, p[0], std::string(c.data)), c.esperado) << c.data;
  baixar(p[0], {{"valor_principal", "400"}});
  // After the payment the charges fall on the remaining 600. From 10 January to 9 February there
  // are 30 days, one full month: 6 of interest and 12 of fine.
  EXPECT_EQ(fs::sugerir_encargos(s, p[0], std::string("2025-02-09"))["total"], 600.0 + 6.0 + 12.0);
  EXPECT_EQ(MENSAGEM_DE(fs::sugerir_encargos(s, 777, std::nullopt)), "Parcela não encontrada.");
  EXPECT_EQ(MENSAGEM_DE(fs::sugerir_encargos(s, p[0], std::string("amanhã"))), "Data do pagamento: data inválida (use AAAA-MM-DD).");
}
