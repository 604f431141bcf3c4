// As vendas que o ponto de venda grava, listadas por esta retaguarda: gravadas aqui pelo sqlite3
// da linha de comando, como o outro programa faria, e lidas pela lista das vendas e pela ponte.
#include <gtest/gtest.h>

#include "api/vevazo_api.hpp"
#include "core/services/documentos/venda_service.hpp"
#include "tests/core/services/documentos/documentos_apoio.hpp"

using namespace quelta;
using namespace documentos_apoio;

namespace {

class Vendas : public Documentos {
 protected:
  void SetUp() override {
    Documentos::SetUp();
    produto("7891");
    // 120 vendas com números fora de ordem de inserção (a venda 120 entra primeiro), duas linhas
    // cada uma, como o ponto de venda grava.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
        "INSERT INTO vendas (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, numero, data, sub_total, "
        "desconto, total, forma_pagamento, status, pontos_gerados, tipo) "
        "SELECT 'v' || i, '2026-03-01 10:00:00.000000', '2026-03-01 10:00:00.000000', 1, 1, 121 - i, "
        "'2026-03-01 10:00:00.000000', (121 - i) * 2.5, 0, (121 - i) * 2.5, 'Pix', 'Finalizada', 0, 'Venda' FROM n; "
        "INSERT INTO venda_itens (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, venda_id, produto_id, "
        "descricao, quantidade, preco_unitario, desconto, total) "
        "SELECT 'i' || id || '-' || k, criado_em, criado_em, 1, 1, id, 1, 'Item ' || k, 1, total / 2, 0, total / 2 "
        "FROM vendas, (SELECT 1 AS k UNION ALL SELECT 2);");
  }
};

}  // namespace

TEST_F(Vendas, AsDeNumeroMaisAltoPrimeiro) {
  struct Caso {
    int64_t limite;
    size_t quantas;
  } casos[] = {{10, 10}, {0, 100}, {-5, 100}, {500, 120}};
  for (const Caso& c : casos) {
    auto s = empresa();
    auto vendas = venda_service::listar_vendas(s, c.limite);
    ASSERT_EQ(vendas.size(), c.quantas) << c.limite;
    EXPECT_EQ(vendas.front().venda.inteiro("numero"), 120);
    EXPECT_EQ(vendas.back().venda.inteiro("numero"), static_cast<int64_t>(121 - c.quantas));
  }
  auto s = empresa();
  const Json j = venda_service::venda_json(venda_service::listar_vendas(s, 1).front());
  EXPECT_EQ(j["numero"], 120);
  EXPECT_EQ(j["qtd_itens"], 2);
  EXPECT_EQ(j["total"], 300.0);
  EXPECT_EQ(j["forma_pagamento"], "Pix");
  EXPECT_EQ(j["itens"][1], (Json{{"descricao", "Item 2"}, {"quantidade", 1.0}, {"preco_unitario", 150.0}, {"total", 150.0}}));
  EXPECT_EQ(j["data"].get<std::string>().substr(0, 10), "2026-03-01");
}
