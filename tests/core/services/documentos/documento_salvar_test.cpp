// Gravação: numeração por tipo, campos somente leitura ignorados, grade de itens com as linhas
// reaproveitadas pela posição, ordem dos itens, listagem com busca e inativos.
#include <gtest/gtest.h>

#include "tests/core/services/documentos/documentos_apoio.hpp"

using namespace quelta;
using namespace documentos_apoio;

namespace {

class Gravacao : public Documentos {
 protected:
  int64_t pedido(const char* cliente = "Ana") {
    return salvar("pedidos", Json{{"cliente_nome", cliente}, {"itens", {item("A", "1", "1")}}}).cabecalho.id();
  }
  std::string numeros() { return sql("SELECT group_concat(numero, ',') FROM (SELECT numero FROM pedidos ORDER BY id)"); }
};

}  // namespace

TEST_F(Gravacao, NumeracaoPorTipo) {
  for (int i = 0; i < 5; ++i) pedido();
  EXPECT_EQ(numeros(), "1,2,3,4,5");
  // Outro tipo tem a sua própria sequência.
  EXPECT_EQ(salvar("orcamentos", Json::object()).cabecalho.inteiro("numero"), 1);
  auto s = empresa();
  ds::excluir(s, "pedidos", 5);
  pedido();
  EXPECT_EQ(numeros(), "1,2,3,4,5");  // o mais novo excluído: o número volta
  ds::excluir(s, "pedidos", 3);
  pedido();
  EXPECT_EQ(numeros(), "1,2,4,5,6");  // um do meio: fica o buraco
}

TEST_F(Gravacao, StatusNumeroETotaisNuncaVemDaPagina) {
  auto d = salvar("pedidos", Json{{"status", "Convertido"}, {"numero", 77}, {"total", 1000}, {"sub_total", 5},
                                  {"itens", {item("A", "2", "3")}}});
  EXPECT_EQ(d.cabecalho.texto("status"), "Aberto");
  EXPECT_EQ(d.cabecalho.inteiro("numero"), 1);
  EXPECT_EQ(d.cabecalho.decimal("total").texto(), "6.00");
  // Atualização só dos campos presentes; sem "itens" os itens ficam e os totais são refeitos.
  sql("UPDATE itens_pedido SET preco_unitario = 4");
  auto u = salvar("pedidos", Json{{"id", d.cabecalho.id()}, {"observacao", "Entregar à tarde"}});
  EXPECT_EQ(u.cabecalho.texto("observacao"), "Entregar à tarde");
  EXPECT_EQ(u.cabecalho.decimal("total").texto(), "8.00");
  EXPECT_EQ(u.itens.size(), 1u);
  EXPECT_EQ(MENSAGEM_DE(salvar("pedidos", Json{{"id", 99}})), "Documento não encontrado.");
  EXPECT_EQ(MENSAGEM_DE(salvar("pedidos", Json{{"id", "x"}})), "Documento não encontrado.");
}

TEST_F(Gravacao, ItensReaproveitadosPelaPosicao) {
  auto d = salvar("pedidos", Json{{"itens", {item("Um", "1", "1"), item("Dois", "2", "2"), item("Três", "3", "3")}}});
  const std::string antes = sql("SELECT group_concat(id || ':' || uuid, ',') FROM (SELECT * FROM itens_pedido ORDER BY sequencia)");
  sql("UPDATE itens_pedido SET codigo_barras = '789', observacao = 'velha'");
  const Json id{{"id", d.cabecalho.id()}};
  // Duas linhas: as duas primeiras gravadas são reescritas (mesmo id e uuid) por inteiro, o que
  // não está na grade volta ao padrão, e só a terceira sai.
  Json dados = id;
  dados["itens"] = {item("Dois", "5", "2"), item("Um", "1", "1,5")};
  auto r = salvar("pedidos", dados);
  ASSERT_EQ(r.itens.size(), 2u);
  EXPECT_EQ(sql("SELECT group_concat(id || ':' || uuid, ',') FROM (SELECT * FROM itens_pedido ORDER BY sequencia)"),
            antes.substr(0, antes.rfind(',')));
  EXPECT_EQ(sql("SELECT group_concat(sequencia || ' ' || descricao || ' ' || total || ' ' || ifnull(codigo_barras, '-'), ',') "
                "FROM (SELECT * FROM itens_pedido ORDER BY sequencia)"),
            "1 Dois 10 -,2 Um 1.5 -");
  EXPECT_EQ(r.cabecalho.decimal("total").texto(), "11.50");
  // Cinco linhas: as duas ficam, três entram; a ordem volta como foi mandada.
  dados["itens"] = {item("A", "1", "1"), item("B", "1", "1"), item("C", "1", "1"), item("D", "1", "1"), item("E", "1", "1")};
  r = salvar("pedidos", dados);
  std::string ordem;
  for (const auto& i : r.itens) ordem += i.texto("descricao");
  EXPECT_EQ(ordem, "ABCDE");
  EXPECT_EQ(sql("SELECT count(*) FROM itens_pedido"), "5");
}

TEST_F(Gravacao, ListagemBuscaEOrdem) {
  pedido("José da Silva");
  pedido("Maria");
  const int64_t terceiro = pedido("JOSÉ 100%");
  sql("UPDATE pedidos SET ativo = 0 WHERE id = 2");
  auto s = empresa();
  auto todos = ds::listar(s, "pedidos");
  ASSERT_EQ(todos.size(), 3u);
  EXPECT_EQ(todos.front().cabecalho.id(), terceiro);  // mais novo primeiro
  EXPECT_EQ(todos.front().itens.size(), 1u);
  EXPECT_EQ(ds::listar(s, "pedidos", "  josé ").size(), 2u);
  EXPECT_EQ(ds::listar(s, "pedidos", "100%").size(), 1u);
  EXPECT_EQ(ds::listar(s, "pedidos", "_").size(), 0u);  // o que o usuário digita não é curinga
  EXPECT_EQ(ds::listar(s, "pedidos", "", false).size(), 2u);
  const Json j = ds::documento_json(ds::obter_documento("pedidos"), todos.front());
  EXPECT_EQ(j["itens"][0]["total"], 1.0);
  EXPECT_EQ(j["ativo"], true);
  EXPECT_TRUE(j["itens"][0].contains("id"));
}

TEST_F(Gravacao, ListaDaPaginaIgualAoMapeamentoDeCadaDocumento) {
  // Mais documentos do que cabem numa lista IN, com itens gravados fora da ordem da grade (a
  // sequência 2 antes da 1), como outro programa poderia gravar.
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2100) "
      "INSERT INTO pedidos (uuid, criado_em, alterado_em, numero, data_emissao, status, cliente_nome, total) "
      "SELECT 'p' || i, '2026-03-01 10:00:00.000000', '2026-03-01 10:00:00.000000', i, '2026-03-01 10:00:00.000000', "
      "'Aberto', 'Cliente ' || i, 3 FROM n; "
      "INSERT INTO itens_pedido (uuid, criado_em, alterado_em, pedido_id, sequencia, descricao, quantidade, preco_unitario, total) "
      "SELECT 'i' || id || '-' || k, criado_em, criado_em, id, k, 'Item ' || k, 1, k, k FROM pedidos, "
      "(SELECT 2 AS k UNION ALL SELECT 1) ORDER BY id, k DESC;");
  const ds::Documento& d = ds::obter_documento("pedidos");
  for (const char* filtro : {"", "cliente 21"}) {
    auto s = empresa();
    Json esperado = Json::array();
    for (const auto& doc : ds::listar(s, d, filtro, true)) esperado.push_back(ds::documento_json(d, doc));
    const Json lista = ds::listar_json(s, d, filtro, true);
    EXPECT_EQ(lista, esperado) << filtro;
    EXPECT_EQ(lista.at(0)["itens"][0]["descricao"], "Item 1") << filtro;
  }
}
