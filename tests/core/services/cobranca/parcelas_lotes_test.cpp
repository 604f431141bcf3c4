// Boletos das parcelas e lotes: o boleto cobra o saldo, com o documento "{documento}/{numero}";
// as recusas da parcela na ordem; o boleto cancelado libera a parcela; num lote cada item é uma
// unidade: o que falha é desfeito (sem gastar nosso número) e relatado, os outros seguem.
#include <gtest/gtest.h>

#include "core/services/documentos/documento_service.hpp"
#include "tests/core/services/cobranca/cobranca_apoio.hpp"

using namespace quelta;
using namespace cobranca_apoio;
namespace fs = quelta::financeiro_service;

namespace {

class Parcelas : public Cobranca {};

TEST_F(Parcelas, BoletoDaParcelaCobraOSaldo) {
  const int64_t c = conta("Sicoob");
  const auto ids = titulo("100", 1, {{"documento", "NF-12345678901234567"}});
  {
    auto s = empresa();
    fs::liquidar(s, ids[0], {{"valor_principal", "40"}});
  }
  auto s = empresa();
  ASSERT_EQ(bs::parcelas_sem_boleto(s, std::nullopt).size(), 1u);
  EXPECT_EQ(bs::parcelas_sem_boleto(s, std::nullopt)[0]["valor"], 60.0);
  const Json r = bs::gerar_de_parcela(s, ids[0], std::nullopt);
  EXPECT_EQ(r["parcela_id"], ids[0]);
  EXPECT_EQ(r["banco"], "Sicoob");
  const auto b = ler("boletos", r["id"].get<int64_t>());
  EXPECT_EQ(b.decimal("valor").texto(), "60.00");
  EXPECT_EQ(b.texto("numero_documento"), "NF-12345678901234567");  // "{documento}/1" cortado em 20
  EXPECT_EQ(b.texto("instrucoes"), "Venda a prazo");
  EXPECT_EQ(b.inteiro("conta_cobranca_id"), c);
  EXPECT_EQ(ler("parcelas_financeiras", ids[0]).inteiro("boleto_id"), b.id());
  EXPECT_TRUE(bs::parcelas_sem_boleto(s, std::nullopt).empty());
  EXPECT_EQ(MENSAGEM_DE(bs::gerar_de_parcela(s, ids[0], std::nullopt)),
            "Esta parcela já tem o boleto " + b.texto("nosso_numero") + ". Cancele-o antes de emitir outro.");

  // Cancelado, o boleto libera a parcela; excluído, o vínculo fica e a parcela sai da lista, mas
  // pedida pelo id ela aceita um boleto novo.
  documento_service::executar_acao(s, "boletos", b.id(), "cancelar");
  const Json novo = bs::gerar_de_parcela(s, ids[0], std::nullopt, false);
  EXPECT_EQ(novo["banco"], "Sicoob");
  EXPECT_TRUE(ler("boletos", novo["id"].get<int64_t>()).nulo("linha_digitavel"));
  documento_service::excluir(s, "boletos", novo["id"].get<int64_t>());
  EXPECT_TRUE(bs::parcelas_sem_boleto(s, std::nullopt).empty());
  EXPECT_NO_THROW(bs::gerar_de_parcela(s, ids[0], std::nullopt));
}

TEST_F(Parcelas, RecusasDaParcela) {
  conta("Itau");
  auto s = empresa();
  const int64_t pagar = fs::criar_titulo_parcelado(s, {{"tipo", "Pagar"}, {"descricao", "Aluguel"},
                                                       {"valor_total", "50"}, {"quantidade_parcelas", 1},
                                                       {"primeiro_vencimento", "2027-01-10"}})
                            .itens[0].id();
  const int64_t paga = titulo("30")[0];
  fs::liquidar(s, paga, {{"valor_principal", "30"}});
  const int64_t sem_cliente = titulo("20", 1, {{"pessoa_id", nullptr}})[0];
  const std::vector<std::pair<int64_t, std::string>> casos = {
      {999, "Parcela 999 não encontrada."},
      {pagar, "Boleto se emite para o que se recebe. Esta parcela é de uma conta a pagar."},
      {paga, "A parcela está paga e não precisa de boleto."},
      {sem_cliente, "O título não tem cliente vinculado — sem sacado não há boleto."},
  };
  for (const auto& [id, erro] : casos) EXPECT_EQ(MENSAGEM_DE(bs::gerar_de_parcela(s, id, std::nullopt)), erro);
  EXPECT_EQ(MENSAGEM_DE(bs::gerar_de_parcela(s, titulo("10")[0], 77)), "Conta de cobrança 77 não encontrada.");
  EXPECT_EQ(sql("SELECT count(*) FROM boletos"), "0");
  sql("UPDATE contas_cobranca SET ativo = 0");
  EXPECT_EQ(MENSAGEM_DE(bs::gerar_de_parcela(s, titulo("10")[0], std::nullopt)),
            "Nenhuma conta de cobrança cadastrada. Cadastre o cedente em Cadastros ▸ Contas de Cobrança.");
}

TEST_F(Parcelas, LotesDesfazemSoOItemQueFalha) {
  const int64_t c = conta("Caixa");
  const int64_t a = boleto(c, "10", "2027-01-10", {{"numero_documento", t("A-1")}});
  const int64_t zero = boleto(c, "0", "2027-01-10", {{"numero_documento", t("B-2")}});
  const int64_t b = boleto(c, "30");
  auto s = empresa();
  Json pend = bs::pendentes_de_emissao(s, c);
  ASSERT_EQ(pend.size(), 3u);
  EXPECT_EQ(pend[0]["documento"], "A-1");
  Json r = bs::emitir_em_lote(s, {a, zero, b});
  EXPECT_EQ(r["operacao"], "emissão");
  EXPECT_EQ(r["quantidade"], 2);
  ASSERT_EQ(r["falhas"].size(), 1u);
  EXPECT_EQ(r["falhas"][0], (Json{{"id", zero}, {"documento", "B-2"}, {"erro", "Informe o valor do boleto antes de emitir."}}));
  // O item que falhou não gastou número: os dois emitidos têm 1 e 2.
  EXPECT_EQ(contador(c), 3);
  EXPECT_EQ(sql("SELECT group_concat(substr(nosso_numero, -1), ',') FROM boletos WHERE nosso_numero IS NOT NULL"), "1,2");
  EXPECT_EQ(bs::pendentes_de_emissao(s, c).size(), 1u);
  const Json em = bs::emitidos(s, c);
  ASSERT_EQ(em.size(), 2u);
  EXPECT_EQ(em[0]["enviado"], false);

  // Lote de parcelas: a do meio já tem boleto, as outras geram e emitem.
  const int64_t p1 = titulo("25")[0], p2 = titulo("35")[0], p3 = titulo("45")[0];
  bs::gerar_de_parcela(s, p2, c);
  r = bs::gerar_em_lote(s, {p1, p2, p3, 999}, c);
  EXPECT_EQ(r["quantidade"], 2);
  EXPECT_EQ(r["valor_total"], 70.0);
  ASSERT_EQ(r["falhas"].size(), 2u);
  EXPECT_EQ(r["falhas"][0]["parcela_id"], p2);
  EXPECT_EQ(r["falhas"][1]["erro"], "Parcela 999 não encontrada.");
  EXPECT_EQ(r["gerados"][1]["parcela_id"], p3);
}

}  // namespace
