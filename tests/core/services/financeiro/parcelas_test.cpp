// Divisão de um total em parcelas: o resto vai para a última, os vencimentos andam em dias
// corridos, e divisões em que alguma parcela ficaria zerada ou negativa são recusadas.
#include <gtest/gtest.h>

#include "tests/core/services/financeiro/financeiro_apoio.hpp"

using namespace quelta;
using namespace financeiro_apoio;

namespace {

std::string dividir(Json total, Json qtd, Json intervalo = 30) {
  try {
    Json r = fs::gerar_parcelas(total, qtd, "2025-01-10", intervalo, "Pix");
    std::string t;
    for (const Json& p : r)
      t += (t.empty() ? "" : " | ") + p["valor"].get<std::string>() + "@" + p["data_vencimento"].get<std::string>().substr(0, 10);
    return t;
  } catch (const FinanceiroInvalidoError& e) {
    return e.what();
  }
}

}  // namespace

TEST(Parcelas, DivisaoEVencimentos) {
  struct Caso {
    Json total, qtd, intervalo;
    std::string esperado;
  } casos[] = {
      {"100", 3, 30, "33.33@2025-01-10 | 33.33@2025-02-09 | 33.34@2025-03-11"},
      {"2", 3, 30, "0.67@2025-01-10 | 0.67@2025-02-09 | 0.66@2025-03-11"},
      {"1.234,56", "2", 0, "617.28@2025-01-10 | 617.28@2025-01-10"},
      {10, nullptr, 7, "10.00@2025-01-10"},
      {"1,00", 360, 30, "O valor total não comporta 360 parcelas."},
      {"0.05", 7, 30, "O valor total não comporta 7 parcelas."},
      {"0.10", 6, 30, "O valor total não comporta 6 parcelas."},
      {"100", 361, 30, "Número de parcelas deve estar entre 1 e 360."},
      {"100", 0, 30, "Número de parcelas deve estar entre 1 e 360."},
      {"100", "três", 30, "Número de parcelas inválido."},
      {"100", 2.5, 30, "Número de parcelas inválido."},
      {"0", 1, 30, "O valor total deve ser maior que zero."},
      {"-5", 1, 30, "O valor total deve ser maior que zero."},
      {"dez", 1, 30, "Valor total: valor numérico inválido."},
      {"100", 2, -30, "O intervalo entre parcelas não pode ser negativo."},
      {"100", 2, "mensal", "Intervalo entre parcelas inválido."},
  };
  for (const auto& c : casos) EXPECT_EQ(dividir(c.total, c.qtd, c.intervalo), c.esperado) << c.total << " em " << c.qtd;
  EXPECT_EQ(MENSAGEM_DE(fs::gerar_parcelas("10", 1, "10/01/2025", 30, "Pix")),
            "Primeiro vencimento: data inválida (use AAAA-MM-DD).");
}

class Titulos : public Financeiro {};

TEST_F(Titulos, CriarPeloMotorSomaAsParcelasEGravaAberto) {
  auto ids = titulo("Receber", "100", 3, "2025-01-10", {{"intervalo_dias", ""}, {"forma_pagamento", "Boleto"}});
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db",
                   "SELECT group_concat(numero || ':' || valor || ':' || substr(data_vencimento, 1, 10) || ':' || "
                   "forma_pagamento || ':' || status, ' ') FROM parcelas_financeiras"),
            "1:33.33:2025-01-10:Boleto:Aberta 2:33.33:2025-02-09:Boleto:Aberta 3:33.34:2025-03-11:Boleto:Aberta");
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db", "SELECT valor_total || ' ' || status FROM titulos_financeiros"), "100 Aberto");
  auto s = empresa();
  EXPECT_EQ(MENSAGEM_DE(fs::criar_titulo_parcelado(s, Json{{"descricao", "Sem tipo"}, {"valor_total", "10"}})),
            "O campo Tipo é obrigatório.");
  EXPECT_EQ(MENSAGEM_DE(fs::criar_titulo_parcelado(s, Json{{"tipo", "Pagar"}, {"descricao", "X"}, {"valor_total", "0,05"},
                                                           {"quantidade_parcelas", 7}})),
            "O valor total não comporta 7 parcelas.");
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db", "SELECT count(*) FROM titulos_financeiros"), "1");
}

// A grade pelo motor: a página manda o status que quiser, mas parcela nova nasce em aberto; parcela
// com baixa, boleto ou renegociação não some nem muda de valor, e o resto do título continua editável.
TEST_F(Titulos, GradePeloMotorNaoApagaParcelaBaixada) {
  auto ids = titulo("Receber", "90", 3);
  ASSERT_EQ(baixar(ids[0], {{"valor_principal", "30"}}), "Paga 0.00");
  auto s = empresa();
  namespace ds = documento_service;
  auto grade = [&](std::vector<std::pair<const char*, const char*>> linhas) {
    Json itens = Json::array();
    int n = 0;
    for (auto& [venc, valor] : linhas)
      itens.push_back({{"numero", ++n}, {"data_vencimento", venc}, {"valor", valor}, {"status", "Paga"}});
    return Json{{"id", titulo_id}, {"descricao", "Editado"}, {"itens", itens}};
  };
  struct Caso {
    std::vector<std::pair<const char*, const char*>> linhas;
    std::string erro;
  } casos[] = {
      {{{"2025-01-10", "30"}}, ""},  // remove a 2 e a 3, em aberto: pode
      {{{"2025-01-10", "25"}, {"2025-02-10", "65"}}, "A parcela 1 já tem baixa, boleto ou renegociação e não pode ser alterada."},
      {{{"2025-02-10", "45"}}, "A parcela 1 já tem baixa, boleto ou renegociação e não pode ser alterada."},
  };
  for (const auto& c : casos) EXPECT_EQ(MENSAGEM_DE(ds::salvar(s, "titulos", grade(c.linhas))), c.erro);
  // Acrescentar parcelas depois da baixada: a nova entra em aberto e o título fica parcialmente pago.
  auto d = ds::salvar(s, "titulos", grade({{"2025-01-10", "30"}, {"2025-02-10", "60"}}));
  ASSERT_EQ(d.itens.size(), 2u);
  EXPECT_EQ(d.itens[0].texto("status"), "Paga");
  EXPECT_EQ(d.itens[1].texto("status"), "Aberta");
  EXPECT_EQ(d.cabecalho.texto("status"), "PagoParcial");
  EXPECT_EQ(d.cabecalho.texto("descricao"), "Editado");
  EXPECT_EQ(baixas(ids[0]).size(), 1u);
  // Removida a baixada (só ela ficou numa grade de uma parcela nova): recusa, e nada mudou.
  EXPECT_EQ(MENSAGEM_DE(ds::salvar(s, "titulos", Json{{"id", titulo_id}, {"itens", Json::array()}})), "Informe ao menos um item.");
  EXPECT_EQ(MENSAGEM_DE(ds::excluir(s, "titulos", titulo_id)),
            "Título com parcela baixada, com boleto ou renegociada não pode ser excluído — cancele-o.");
  EXPECT_EQ(sqlite(pasta() / "quelta_pdv.db", "SELECT count(*) FROM parcelas_financeiras WHERE titulo_id = " + std::to_string(titulo_id)), "2");
}
