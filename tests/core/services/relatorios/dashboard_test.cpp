// O painel sobre uma fixture pequena: os 14 pontos diários (dia vazio com zero, o último é hoje,
// venda futura fora), a cancelada fora dos gráficos mas nos contadores do dia, "Outros" para a
// forma vazia, produtos pela descrição, e as contas do mês com as bordas de 30 dias.
#include <gtest/gtest.h>

#include "core/services/relatorios/dashboard_service.hpp"
#include "tests/core/services/relatorios/relatorios_apoio.hpp"

namespace {

using namespace quelta;
namespace ds = dashboard_service;
using relatorios_apoio::Relatorios;

const Data HOJE(2026, 12, 15);

class Painel : public Relatorios {
 protected:
  void parcela(const char* tipo, const char* vencimento, const char* valor, const char* status = "Aberta",
               const char* status_titulo = "Aberto", const char* ativo = "1") {
    const std::string t = std::to_string(inserir("titulos_financeiros", {{"tipo", tipo}, {"descricao", "T"},
                                                                         {"status", status_titulo}}));
    inserir("parcelas_financeiras", {{"titulo_id", t.c_str()}, {"data_vencimento", vencimento}, {"valor", valor},
                                     {"status", status}, {"ativo", ativo}});
  }
};

TEST_F(Painel, VendasPorDiaFormasEProdutos) {
  const int64_t a = produto("Café"), b = produto("Café especial");
  venda(1, "2026-12-01 23:59:59", "1000", {{a, "Café", "1", "1000"}});                        // antes dos 14 dias
  venda(2, "2026-12-02 00:00:00", "10.10", {{a, "Café", "1", "10.10"}}, "");
  venda(3, "2026-12-02 18:00:00.000000", "0.20", {{b, "Café", "2", "0.20"}}, "Pix");           // mesma descrição
  venda(4, "2026-12-15 08:00:00.000000", "5.00", {{a, "Pão", "0.5", "5.00"}}, "Pix");
  venda(5, "2026-12-15 09:00:00.000000", "70.00", {{a, "Café", "1", "70"}}, "Pix", "Cancelada");
  venda(6, "2026-12-20 09:00:00.000000", "3.00", {{a, "Leite", "1", "3"}}, "Cartão");         // no futuro
  auto s = empresa();
  const Json d = ds::vendas_por_dia(s, HOJE);
  ASSERT_EQ(d["pontos"].size(), 14u);
  EXPECT_EQ(d["pontos"][0].dump(), R"({"rotulo":"02/12","curto":"02","valor":10.3,"quantidade":2})");
  EXPECT_EQ(d["pontos"][7].dump(), R"({"rotulo":"09/12","curto":"09","valor":0.0,"quantidade":0})");
  EXPECT_EQ(d["pontos"][13].dump(), R"({"rotulo":"15/12","curto":"15","valor":5.0,"quantidade":1})");
  EXPECT_EQ(d["total"], 15.3);
  EXPECT_EQ(d["vendas"], 3);

  // Trinta dias: de 16/11 em diante, a venda futura incluída, a cancelada não.
  EXPECT_EQ(ds::por_forma_de_pagamento(s, HOJE).dump(),
            R"([{"rotulo":"Dinheiro","valor":1000.0,"quantidade":1},{"rotulo":"Outros","valor":10.1,"quantidade":1},)"
            R"({"rotulo":"Pix","valor":5.2,"quantidade":2},)"
            R"({"rotulo":"Cartão","valor":3.0,"quantidade":1}])");
  EXPECT_EQ(ds::top_produtos(s, HOJE).dump(),
            R"([{"rotulo":"Café","valor":1010.3,"quantidade":4.0},{"rotulo":"Pão","valor":5.0,"quantidade":0.5},)"
            R"({"rotulo":"Leite","valor":3.0,"quantidade":1.0}])");
  // Os contadores do dia contam a cancelada.
  EXPECT_EQ(ds::resumo(s, HOJE).dump(), R"({"vendas_hoje":3,"total_hoje":78.0,"produtos_ativos":2,"estoque_baixo":0})");
}

TEST_F(Painel, TopProdutosCortaEmSeis) {
  const int64_t p = produto("X");
  for (int i = 1; i <= 8; ++i) {
    const std::string v = std::to_string(i), nome = "Item " + v;
    venda(i, "2026-12-10 10:00:00", v.c_str(), {{p, nome.c_str(), "1", v.c_str()}});
  }
  auto s = empresa();
  const Json t = ds::top_produtos(s, HOJE);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0]["rotulo"], "Item 8");
  EXPECT_EQ(t[5]["rotulo"], "Item 3");
}

TEST_F(Painel, ContasDoMesEResumo) {
  parcela("Receber", "2026-12-15 00:00:00", "100.00");            // hoje: dentro
  parcela("Receber", "2027-01-13 23:59:59.999999", "50.00");      // hoje + 29: dentro
  parcela("Receber", "2027-01-14 00:00:00", "999.00");            // hoje + 30: fora
  parcela("Receber", "2026-12-14 23:59:59", "30.00");             // ontem: vencida
  parcela("Receber", "2026-12-20 10:00:00", "40.00", "PagoParcial");  // parcial: valor cheio
  parcela("Receber", "2026-12-20 10:00:00", "7.00", "Paga");
  parcela("Receber", "2026-12-20 10:00:00", "7.00", "Renegociada");
  parcela("Receber", "2026-12-20 10:00:00", "7.00", "Aberta", "Cancelado");
  parcela("Receber", "2026-12-20 10:00:00", "7.00", "Aberta", "Aberto", "0");
  parcela("Pagar", "2026-12-16 10:00:00", "80.10");
  parcela("Pagar", "2026-11-01 10:00:00", "12.00");
  auto s = empresa();
  EXPECT_EQ(ds::contas_do_mes(s, HOJE).dump(),
            R"({"receber":190.0,"pagar":80.1,"saldo":109.9,"receber_vencido":30.0,"pagar_vencido":12.0})");

  produto("A", "1", "0", "4", "5");   // abaixo do mínimo
  produto("B", "1", "0", "-1", "0");  // negativo, sem mínimo: não é "baixo"
  produto("C", "1", "0", "5", "5");
  const int64_t inativo = produto("D", "1", "0", "0", "5");
  s.obter("produtos", inativo)->definir("ativo", Valor(false));
  s.commit();
  const Json r = ds::resumo(s, HOJE);
  EXPECT_EQ(r["produtos_ativos"], 3);
  EXPECT_EQ(r["estoque_baixo"], 1);
  EXPECT_EQ(r["vendas_hoje"], 0);
  EXPECT_EQ(r["total_hoje"], 0.0);
}

}  // namespace
