// Relatórios do estoque: a posição de agora dos produtos ativos e as movimentações do período.
#include <nlohmann/json.hpp>

#include "core/services/relatorios/relatorio_detalhe.hpp"

namespace quelta::relatorio_service::detail {

using database::Sessao;

// Builds the stock position and the list of stock movements. Each function runs one query and
// walks its rows once, filling a line and adding to the totals in the same pass. Quantities arrive
// in thousandths and money in cents, and become Decimal before any arithmetic. Cells are read by
// index, so a change to a SELECT list must be carried into the loop below it.
Json estoque(Sessao& s, const Entrada& e, const Periodo&) {
  Montagem m(e);
  m.coluna("codigo_barras", "Código").coluna("descricao", "Descrição").coluna("unidade", "Un")
      .coluna("estoque", "Estoque", "decimal").coluna("estoque_minimo", "Mínimo", "decimal")
      .coluna("preco_custo", "Custo unit.", "moeda").coluna("valor_custo", "Valor a custo", "moeda")
      .coluna("valor_venda", "Valor a venda", "moeda").coluna("situacao", "Situação");
  database::ResultadoSql r = s.consultar(
      "SELECT p.codigo_barras, p.descricao, p.unidade, " + milesimos("p.estoque") + ", " +
          milesimos("p.estoque_minimo") + ", " + centavos("p.preco_custo") + ", " + centavos("p.preco") +
          " FROM produtos p WHERE p.ativo = 1 ORDER BY p.descricao, p.id");
  Decimal a_custo, a_venda;
  int64_t abaixo = 0;
  for (const auto& v : r.linhas) {
    const Decimal qtd = de_milesimos(v[3]), minimo = de_milesimos(v[4]);
    // 2.500 units at 3.99 make 9.975, which the line shows as 9.98 while the total adds 9.975.
    const Decimal custo = qtd * de_centavos(v[5]), venda = qtd * de_centavos(v[6]);
    const char* situacao = "OK";
    // A minimum of zero turns this test off, and stock equal to the minimum is OK. It comes first,
    // so -2 with a minimum of 5 is "Abaixo do mínimo"; "Negativo" is left for products without a
    // positive minimum.
    if (minimo.sinal() > 0 && qtd < minimo) situacao = "Abaixo do mínimo";
    else if (qtd.sinal() < 0) situacao = "Negativo";
    Json& linha = m.nova_linha();
    linha["codigo_barras"] = texto(v[0]);
    linha["descricao"] = texto(v[1]);
    linha["unidade"] = texto(v[2]);
    linha["estoque"] = qtd.para_double();
    linha["estoque_minimo"] = minimo.para_double();
    linha["preco_custo"] = duas_casas(de_centavos(v[5]));
    linha["valor_custo"] = duas_casas(custo);
    linha["valor_venda"] = duas_casas(venda);
    linha["situacao"] = situacao;
    // Os totais somam os produtos sem arredondar e arredondam no fim.
    a_custo += custo;
    a_venda += venda;
    // Works because just one of the three texts starts with 'A'; a new one with that initial would
    // be counted too.
    if (situacao[0] == 'A') ++abaixo;
  }
  m.total_inteiro("Itens", static_cast<int64_t>(r.linhas.size()));
  m.total_moeda("Valor a custo", a_custo);
  m.total_moeda("Valor a venda", a_venda);
  m.total_inteiro("Abaixo do mínimo", abaixo);
  return m.resultado();
}

// The LEFT JOIN keeps a movement whose product isn't found, and its name becomes a dash. Newest
// comes first, with the id settling equal instants.
Json mov_estoque(Sessao& s, const Entrada& e, const Periodo& p) {
  const Limites l = limites(p);
  Montagem m(e);
  m.coluna("data", "Data", "data").coluna("produto", "Produto").coluna("tipo", "Tipo")
      .coluna("quantidade", "Qtd", "decimal").coluna("estoque_apos", "Estoque após", "decimal")
      .coluna("motivo", "Motivo");
  database::ResultadoSql r = s.consultar(
      "SELECT m.criado_em, p.descricao, m.tipo, " + milesimos("m.quantidade") + ", " + milesimos("m.estoque_apos") +
          ", m.motivo FROM movimentacoes_estoque m LEFT JOIN produtos p ON p.id = m.produto_id "
          "WHERE m.criado_em >= ? AND m.criado_em < ? ORDER BY m.criado_em DESC, m.id DESC",
      {l.de, l.ate});
  Decimal entradas, saidas;
  int64_t ajustes = 0;
  for (const auto& v : r.linhas) {
    const std::string tipo = texto(v[2]);
    const Decimal qtd = de_milesimos(v[3]);
    Json& linha = m.nova_linha();
    linha["data"] = iso(v[0]);
    linha["produto"] = ou_traco(v[1]);
    linha["tipo"] = tipo;
    linha["quantidade"] = qtd.para_double();
    linha["estoque_apos"] = de_milesimos(v[4]).para_double();
    linha["motivo"] = texto(v[5]);
    // Adjustments are counted, not summed. Another type would still get its line and enter
    // "Movimentações", but none of these totals.
    if (tipo == "Entrada") entradas += qtd;
    else if (tipo == "Saida") saidas += qtd;
    else if (tipo == "Ajuste") ++ajustes;
  }
  m.total_inteiro("Movimentações", static_cast<int64_t>(r.linhas.size()));
  m.total("Entradas", duas_casas(entradas), "decimal");
  m.total("Saídas", duas_casas(saidas), "decimal");
  m.total_inteiro("Ajustes", ajustes);
  return m.resultado();
}

}  // namespace quelta::relatorio_service::detail
