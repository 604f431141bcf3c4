/*
 * Reads the latest sales and their items in two queries, joins them in memory and turns each sale
 * into JSON. The VendaListada values that listar_vendas returns are what venda_json takes, so
 * serialising needs no further query.
 */
#include "core/services/documentos/venda_service.hpp"

#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/database/sessao.hpp"

namespace quelta::venda_service {

std::vector<VendaListada> listar_vendas(database::Sessao& s, int64_t limite) {
  // Um limite que não faz sentido não esvazia a tela: vale o padrão.
  if (limite <= 0) limite = LIMITE_PADRAO;
  std::vector<VendaListada> saida;
  // Sale id to index in saida. An index stays valid when push_back reallocates the vector; a
  // pointer to the element would not.
  std::unordered_map<int64_t, size_t> pos;
  std::vector<Valor> ids;
  for (auto& v : s.consulta("vendas").ordenar("numero", true).ordenar("id", true).limite(limite).todos()) {
    pos.emplace(v.id(), saida.size());
    ids.emplace_back(v.id());
    saida.push_back({v, {}});
  }
  // Without sales there are no ids to filter by, so the item query is skipped.
  if (ids.empty()) return saida;
  for (auto& item : s.consulta("venda_itens").onde_em("venda_id", ids).ordenar("id").todos()) {
    auto it = pos.find(item.inteiro("venda_id"));
    if (it != pos.end()) saida[it->second].itens.push_back(item);
  }
  return saida;
}

Json venda_json(const VendaListada& v) {
  const database::Registro& r = v.venda;
  Json itens = Json::array();
  for (const auto& i : v.itens)
    itens.push_back(Json{{"descricao", i.texto("descricao")},
                         {"quantidade", valor_json(i.valor("quantidade"))},
                         {"preco_unitario", valor_json(i.valor("preco_unitario"))},
                         {"total", valor_json(i.valor("total"))}});
  // qtd_itens counts item rows, not units: one row with quantity 5 gives 1.
  return Json{{"id", r.id()},
              {"numero", r.inteiro("numero")},
              {"data", valor_json(r.valor("data"))},
              {"forma_pagamento", r.texto("forma_pagamento")},
              {"status", r.texto("status")},
              {"qtd_itens", static_cast<int64_t>(v.itens.size())},
              {"total", valor_json(r.valor("total"))},
              {"itens", std::move(itens)}};
}

}  // namespace quelta::venda_service
