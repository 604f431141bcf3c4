// As séries e os contadores do painel. Os critérios de venda contada e as somas exatas em
// centavos são os mesmos dos relatórios (relatorio_detalhe).
#include "core/services/relatorios/dashboard_service.hpp"

#include <map>

#include <nlohmann/json.hpp>

#include "core/database/sessao.hpp"
#include "core/services/relatorios/relatorio_detalhe.hpp"

namespace quelta::dashboard_service {

namespace {

namespace rd = relatorio_service::detail;
using database::Sessao;

constexpr int DIAS_GRAFICO = 14;
constexpr int DIAS_RANKING = 30;
constexpr int TOP_PRODUTOS = 6;

std::string dois(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Lista de {rotulo, valor, quantidade} de uma consulta que dá rótulo, centavos e quantidade.
Json ranking(const database::ResultadoSql& r, bool quantidade_decimal) {
  Json lista = Json::array();
  for (const auto& v : r.linhas) {
    Json q = quantidade_decimal ? Json(rd::de_milesimos(v[2]).para_double()) : Json(rd::inteiro(v[2]));
    lista.push_back({{"rotulo", rd::texto(v[0])}, {"valor", rd::duas_casas(rd::de_centavos(v[1]))}, {"quantidade", q}});
  }
  return lista;
}

}  // namespace

Json vendas_por_dia(Sessao& s, Data hoje) {
  const Data primeiro = hoje.mais_dias(-(DIAS_GRAFICO - 1));
  // Sem limite de cima: a venda com data no futuro cai fora dos 14 pontos sozinha.
  database::ResultadoSql r = s.consultar(
      "SELECT substr(v.data, 1, 10) AS dia, " + rd::soma_centavos("v.total") + ", COUNT(*) FROM vendas v WHERE " +
          std::string(rd::VENDA_CONTADA) + " AND v.data >= ? GROUP BY dia",
      rd::juntar({rd::venda_contada(), {rd::desde(primeiro)}}));
  std::map<std::string, std::pair<Decimal, int64_t>> por_dia;
  for (const auto& v : r.linhas) por_dia[rd::texto(v[0])] = {rd::de_centavos(v[1]), rd::inteiro(v[2])};
  // Um ponto para cada dia, o dia sem venda com zero: pular o dia vazio desenharia uma linha
  // contínua e esconderia justamente o dia em que a loja não vendeu.
  Json pontos = Json::array();
  Decimal total;
  int64_t vendas = 0;
  for (int k = 0; k < DIAS_GRAFICO; ++k) {
    const Data d = primeiro.mais_dias(k);
    auto it = por_dia.find(d.iso());
    const Decimal valor = it == por_dia.end() ? Decimal() : it->second.first.quantizar(2);
    const int64_t qtd = it == por_dia.end() ? 0 : it->second.second;
    pontos.push_back({{"rotulo", dois(d.dia()) + "/" + dois(d.mes())}, {"curto", dois(d.dia())},
                      {"valor", valor.para_double()}, {"quantidade", qtd}});
    total += valor;
    vendas += qtd;
  }
  return {{"pontos", std::move(pontos)}, {"total", rd::duas_casas(total)}, {"vendas", vendas}};
}

Json por_forma_de_pagamento(Sessao& s, Data hoje) {
  return ranking(s.consultar("SELECT COALESCE(NULLIF(trim(v.forma_pagamento), ''), 'Outros') AS forma, " +
                                 rd::soma_centavos("v.total") + " AS valor, COUNT(*) FROM vendas v WHERE " +
                                 std::string(rd::VENDA_CONTADA) +
                                 " AND v.data >= ? GROUP BY forma ORDER BY valor DESC, forma",
                             rd::juntar({rd::venda_contada(), {rd::desde(hoje.mais_dias(-(DIAS_RANKING - 1)))}})),
                 false);
}

Json top_produtos(Sessao& s, Data hoje) {
  return ranking(
      s.consultar("SELECT COALESCE(NULLIF(trim(i.descricao), ''), '—') AS produto, " + rd::soma_centavos("i.total") +
                      " AS valor, " + rd::soma_milesimos("i.quantidade") +
                      " FROM vendas v JOIN venda_itens i ON i.venda_id = v.id WHERE " +
                      std::string(rd::VENDA_CONTADA) + " AND v.data >= ? GROUP BY produto ORDER BY valor DESC, produto "
                      "LIMIT ?",
                  rd::juntar({rd::venda_contada(), {rd::desde(hoje.mais_dias(-(DIAS_RANKING - 1))),
                                                    int64_t{TOP_PRODUTOS}}})),
      true);
}

Json contas_do_mes(Sessao& s, Data hoje) {
  const std::string de = hoje.iso(), ate = hoje.mais_dias(DIAS_RANKING).iso();
  // Parcela em aberto: ativa, nem paga nem renegociada, de título não cancelado; vale o valor
  // cheio (a baixa parcial não diminui o que ainda se espera da parcela).
  database::ResultadoSql r = s.consultar(
      "SELECT t.tipo, SUM(CASE WHEN p.data_vencimento >= ? THEN " + rd::centavos("p.valor") +
          " ELSE 0 END), SUM(CASE WHEN p.data_vencimento < ? THEN " + rd::centavos("p.valor") +
          " ELSE 0 END) FROM parcelas_financeiras p JOIN titulos_financeiros t ON t.id = p.titulo_id "
          "WHERE p.ativo = 1 AND p.status NOT IN (?, ?) AND t.status <> ? AND t.tipo IN (?, ?) "
          "AND p.data_vencimento < ? GROUP BY t.tipo",
      {de, de, std::string("Paga"), std::string("Renegociada"), std::string("Cancelado"), std::string("Receber"),
       std::string("Pagar"), ate});
  Decimal receber, pagar, receber_vencido, pagar_vencido;
  for (const auto& v : r.linhas) {
    const bool e_receber = rd::texto(v[0]) == "Receber";
    (e_receber ? receber : pagar) = rd::de_centavos(v[1]);
    (e_receber ? receber_vencido : pagar_vencido) = rd::de_centavos(v[2]);
  }
  return {{"receber", rd::duas_casas(receber)},
          {"pagar", rd::duas_casas(pagar)},
          {"saldo", rd::duas_casas(receber - pagar)},
          {"receber_vencido", rd::duas_casas(receber_vencido)},
          {"pagar_vencido", rd::duas_casas(pagar_vencido)}};
}

Json series(Sessao& s, Data hoje) {
  return {{"vendas_periodo", vendas_por_dia(s, hoje)},
          {"formas_pagamento", por_forma_de_pagamento(s, hoje)},
          {"top_produtos", top_produtos(s, hoje)},
          {"contas", contas_do_mes(s, hoje)}};
}

Json resumo(Sessao& s, Data hoje) {
  // Os contadores do dia contam toda venda de hoje, de qualquer tipo e status (a cancelada
  // também: é o movimento do caixa, não a receita).
  database::ResultadoSql v = s.consultar(
      "SELECT COUNT(*), " + rd::soma_centavos("v.total") + " FROM vendas v WHERE v.data >= ?", {rd::desde(hoje)});
  database::ResultadoSql p = s.consultar(
      "SELECT COUNT(*), SUM(CASE WHEN " + rd::milesimos("p.estoque_minimo") + " > 0 AND " +
      rd::milesimos("p.estoque") + " < " + rd::milesimos("p.estoque_minimo") +
      " THEN 1 ELSE 0 END) FROM produtos p WHERE p.ativo = 1");
  return {{"vendas_hoje", rd::inteiro(v.linhas[0][0])},
          {"total_hoje", rd::duas_casas(rd::de_centavos(v.linhas[0][1]))},
          {"produtos_ativos", rd::inteiro(p.linhas[0][0])},
          {"estoque_baixo", rd::inteiro(p.linhas[0][1])}};
}

}  // namespace quelta::dashboard_service
