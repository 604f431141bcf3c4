// Baixas, estorno e renegociação: o saldo só cai pelo principal, juros e multa vão por cima, os
// status da parcela e do título saem das baixas gravadas, e as recusas não gravam nada.
#include <gtest/gtest.h>

#include "tests/core/services/financeiro/financeiro_apoio.hpp"

using namespace quelta;
using namespace financeiro_apoio;

class Baixas : public Financeiro {};

// Steps within a sequence depend on each other, since each one starts from the balance left by
// those before it. A refused step must leave that balance as it was.
TEST_F(Baixas, SequenciasDeBaixaNumaParcelaDeCem) {
  const int64_t caixa = conta("Caixa");
  struct Passo {
    Json dados;
    std::string esperado;  // "status saldo" ou a recusa
  };
  // First sequence: 40 leaves 60, 70 is refused, and 60 with 5 of interest and 2 of fine settles
  // the parcel without the extras touching the balance. A discount may reach principal plus
  // interest: for 10 + 1, 11 passes and 11.01 does not, and the balance still falls by the full
  // 10. "1.234,56" is read as 1234.56, hence the balance message rather than an invalid number.
  const std::vector<std::vector<Passo>> sequencias = {
      {{{{"valor_principal", "40"}}, "Parcial 60.00"},
       {{{"valor_principal", "70"}}, "Valor maior que o saldo da parcela (60.00). Use o saldo ou menos."},
       {{{"valor_principal", "60"}, {"juros", "5"}, {"multa", "2"}}, "Paga 0.00"},
       {{{"valor_principal", "1"}}, "Parcela já está quitada."}},
      {{{{"valor_principal", "100"}, {"desconto", "100"}}, "Paga 0.00"}},
      {{{{"valor_principal", "10"}, {"juros", "1"}, {"desconto", "11.01"}}, "Desconto maior que o valor da baixa."},
       {{{"valor_principal", "10"}, {"juros", "1"}, {"desconto", "11"}}, "Parcial 90.00"}},
      {{{{"valor_principal", "0"}}, "O valor da baixa deve ser maior que zero."},
       {{{"valor_principal", "abc"}}, "Valor: valor numérico inválido."},
       {{{"valor_principal", "10"}, {"juros", "-1"}}, "Juros não pode ser negativo."},
       {{{"valor_principal", "10"}, {"multa", "-0,01"}}, "Multa não pode ser negativo."},
       {{{"valor_principal", "10"}, {"desconto", "-1"}}, "Desconto não pode ser negativo."},
       {{{"valor_principal", "10"}, {"conta_caixa_id", 9999}}, "Conta de caixa não encontrada."},
       {{{"valor_principal", "10"}, {"forma_pagamento", "Escambo"}}, "Forma de pagamento desconhecida: Escambo."},
       {{{"valor_principal", "10"}, {"data_pagamento", "ontem"}}, "Data do pagamento: data inválida (use AAAA-MM-DD)."},
       {{{"valor_principal", "1.234,56"}}, "Valor maior que o saldo da parcela (100.00). Use o saldo ou menos."},
       {{{"valor_principal", "99,99"}, {"conta_caixa_id", caixa}}, "Parcial 0.01"}},
  };
  // Each sequence gets a new title of 100, so balances do not leak between them. The steps
  // accepted are 2, 1, 1 and 1, which is the total of 5 counted afterwards.
  for (size_t i = 0; i < sequencias.size(); ++i) {
    auto ids = titulo("Receber", "100");
    for (const Passo& p : sequencias[i]) EXPECT_EQ(baixar(ids[0], p.dados), p.esperado) << i << " " << p.dados.dump();
  }
  // Só as baixas aceitas ficaram gravadas.
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db", "SELECT count(*) FROM liquidacoes_parcela"), "5");
  EXPECT_EQ(baixar(999, {{"valor_principal", "1"}}), "Parcela não encontrada.");
}

TEST_F(Baixas, CentavosSomadosQuitamExatamente) {
  // In binary floating point 0.70 + 0.10 falls just short of 0.80, which would leave the parcel
  // open by a residue. The sum has to be done in decimal.
  auto ids = titulo("Pagar", "0.80");
  EXPECT_EQ(baixar(ids[0], {{"valor_principal", "0.70"}}), "Parcial 0.10");
  EXPECT_EQ(baixar(ids[0], {{"valor_principal", "0.10"}}), "Paga 0.00");
  EXPECT_EQ(status_titulo(titulo_id), "Quitado");
}

TEST_F(Baixas, StatusDoTituloEEstorno) {
  // Three parcels of 100. The helper returns the parcel ids and leaves the id of the title in
  // titulo_id.
  auto ids = titulo("Receber", "300", 3);
  EXPECT_EQ(baixar(ids[0], {{"valor_principal", "100"}}), "Paga 0.00");
  EXPECT_EQ(status_titulo(titulo_id), "PagoParcial");
  EXPECT_EQ(baixar(ids[1], {{"valor_principal", "30"}}), "Parcial 70.00");
  // Parcela cancelada fica de fora da derivação e continua cancelada depois de uma baixa nas outras.
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db", "UPDATE parcelas_financeiras SET status = 'Cancelada' WHERE id = " +
                                                  std::to_string(ids[2]) + "; SELECT changes()"), "1");
  EXPECT_EQ(baixar(ids[2], {{"valor_principal", "1"}}), "Parcela cancelada não pode ser baixada.");
  EXPECT_EQ(baixar(ids[1], {{"valor_principal", "70"}}), "Paga 0.00");
  // The title counts as settled with two parcels paid, although the cancelled one still shows a
  // balance of 100.
  EXPECT_EQ(status_titulo(titulo_id), "Quitado");
  EXPECT_EQ(estado(ids[2]), "Cancelada 100.00");

  // Estornos: a parcela volta pela soma que sobra, o título acompanha.
  auto s = empresa();
  // The list is taken before any reversal: b[0] is the payment of 30 and b[1] the one of 70.
  // Reversing b[1] leaves 30 paid, so the balance returns to 70.
  auto b = baixas(ids[1]);
  fs::estornar_liquidacao(s, b[1]);
  EXPECT_EQ(estado(ids[1]), "Parcial 70.00");
  EXPECT_EQ(status_titulo(titulo_id), "PagoParcial");
  fs::estornar_liquidacao(s, b[0]);
  fs::estornar_liquidacao(s, baixas(ids[0])[0]);
  EXPECT_EQ(estado(ids[0]), "Aberta 100.00");
  // With no payment left on the other two parcels the title goes back to open, and the cancelled
  // parcel does not prevent it.
  EXPECT_EQ(status_titulo(titulo_id), "Aberto");
  EXPECT_EQ(MENSAGEM_DE(fs::estornar_liquidacao(s, 4242)), "Baixa não encontrada.");

  EXPECT_EQ(baixar(ids[0], {{"valor_principal", "10"}}), "Parcial 90.00");
  // Reconciling locks a payment against reversal. Once the mark is undone the same reversal goes
  // through, which MENSAGEM_DE shows as an empty message.
  fs::conciliar(s, baixas(ids[0]), true);
  EXPECT_EQ(MENSAGEM_DE(fs::estornar_liquidacao(s, baixas(ids[0])[0])),
            "Baixa conciliada não pode ser estornada — desfaça a conciliação antes.");
  fs::conciliar(s, baixas(ids[0]), false);
  EXPECT_EQ(MENSAGEM_DE(fs::estornar_liquidacao(s, baixas(ids[0])[0])), "");
}

TEST_F(Baixas, RenegociacaoLevaOSaldoEFechaAsParcelas) {
  auto pagar = titulo("Pagar", "50");
  auto ids = titulo("Receber", "200", 2);
  // titulo_id holds the title created last, here the receivable one, and is kept under its own
  // name for the check after the renegotiation.
  const int64_t origem = titulo_id;
  ASSERT_EQ(baixar(ids[0], {{"valor_principal", "40"}}), "Parcial 60.00");
  auto s = empresa();
  struct Recusa {
    std::vector<int64_t> ids;
    std::string erro;
  } recusas[] = {
      {{}, "Selecione ao menos uma parcela."},
      {{ids[0], 9999}, "Alguma parcela não foi encontrada."},
      {{ids[0], pagar[0]}, "Não é possível renegociar contas a pagar e a receber juntas."},
  };
  // These refusals must change nothing, because the same parcels are renegotiated just below.
  for (const auto& r : recusas) EXPECT_EQ(MENSAGEM_DE(fs::renegociar(s, r.ids, Json::object())), r.erro);

  // The ids come out of order and with one repeated. The repeated parcel counts once: with its 60
  // added twice the total would be 230 instead of 170.
  auto novo = fs::renegociar(s, {ids[1], ids[0], ids[0]},
                             {{"acrescimo", "10"}, {"quantidade_parcelas", 2}, {"primeiro_vencimento", "2025-06-01"}});
  EXPECT_EQ(novo.cabecalho.texto("descricao"), "Renegociação — Título Receber");
  EXPECT_EQ(novo.cabecalho.decimal("valor_total"), Decimal::de_texto("170"));  // 60 + 100 + 10
  ASSERT_EQ(novo.itens.size(), 2u);
  // No payment form was given in the options, so this is the default one.
  EXPECT_EQ(novo.itens[0].texto("forma_pagamento"), "Boleto");
  // The parcel keeps showing the 60 that moved to the new title; its status, not a zero balance,
  // is what closes it. With both parcels in that state the original title becomes settled.
  EXPECT_EQ(estado(ids[0]), "Renegociada 60.00");
  EXPECT_EQ(status_titulo(origem), "Quitado");
  EXPECT_EQ(baixas(ids[0]).size(), 1u);  // a baixa antiga fica
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db", "SELECT count(*) FROM parcelas_financeiras WHERE titulo_renegociacao_id = " +
                                                  std::to_string(novo.cabecalho.id())), "2");
  // Renegociada é final: nem baixa, nem nova renegociação, nem estorno da baixa antiga.
  EXPECT_EQ(baixar(ids[0], {{"valor_principal", "1"}}), "Parcela renegociada não pode ser baixada.");
  // The message names the parcel by its number within the title, not by its id.
  EXPECT_EQ(MENSAGEM_DE(fs::renegociar(s, {ids[0]}, Json::object())), "Parcela 1 está renegociada e não pode ser renegociada.");
  EXPECT_EQ(MENSAGEM_DE(fs::estornar_liquidacao(s, baixas(ids[0])[0])),
            "Baixa de parcela renegociada não pode ser estornada: o saldo dela já está no título da renegociação.");
  EXPECT_EQ(estado(ids[0]), "Renegociada 60.00");
}

// Falha no meio da renegociação (o título novo recusado pelo motor) não deixa nada: nem título
// novo, nem parcela antiga marcada.
TEST_F(Baixas, RenegociacaoRecusadaNaoGravaNada) {
  auto ids = titulo("Receber", "100");
  auto s = empresa();
  // The first refusal comes from the limit on the number of parcels, the second from the payment
  // form. Both are made on the same parcel, so the second would get another message if the first
  // had left it marked.
  EXPECT_EQ(MENSAGEM_DE(fs::renegociar(s, {ids[0]}, {{"quantidade_parcelas", 20000}})),
            "Número de parcelas deve estar entre 1 e 360.");
  EXPECT_EQ(MENSAGEM_DE(fs::renegociar(s, {ids[0]}, {{"forma_pagamento", "Escambo"}})), "Valor inválido em Forma: Escambo");
  // One string carries both checks: the number of titles and the status of every parcel. A
  // leftover title would change the count, and a leftover or marked parcel would change the list.
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db", "SELECT count(*) || ' ' || (SELECT group_concat(status) FROM parcelas_financeiras) FROM titulos_financeiros"),
            "1 Aberta");
}
