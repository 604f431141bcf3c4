/*
 * Tells whether a promotion is in force, builds the loyalty summary as JSON and clears customers'
 * points. The summary reuses the in-force check for its promotions and does not write. Clearing
 * points opens its own write transaction and ends it by commit or rollback.
 */
#include "core/services/servicos/promocao_service.hpp"

#include <nlohmann/json.hpp>

#include "core/database/sessao.hpp"

namespace quelta::promocao_service {

namespace {

// A missing amount becomes JSON null, which keeps "not set" distinct from zero.
Json numero_ou_nulo(const std::optional<Decimal>& d) {
  return d ? valor_json(Valor(*d)) : Json(nullptr);
}

std::string data_br(const std::optional<Instante>& i) { return i ? i->data().br() : ""; }

}  // namespace

bool vigente_agora(const database::Registro& promocao, std::optional<Instante> instante) {
  if (!promocao.booleano("ativo")) return false;
  const auto inicio = promocao.instante("inicio_em");
  const auto fim = promocao.instante("fim_em");
  // Both ends are required; a promotion lacking either date is not treated as open-ended.
  if (!inicio || !fim) return false;
  // Os instantes gravados são UTC; a comparação é pelo tempo, sem olhar a marca de zona.
  const Instante agora = instante ? *instante : agora_utc();
  // Written as two negated "less than" tests so that the ends count: with an end of 12:00:00, that
  // exact instant is still in force and one second later is not.
  return !(agora < *inicio) && !(*fim < agora);
}

Json resumo_fidelidade(database::Sessao& s) {
  Json promocoes = Json::array();
  // Taken once, so the promotions in one summary are judged against the same instant.
  const Instante agora = agora_utc();
  for (const database::Registro& p :
       s.consulta("promocoes").onde("tipo", "=", Valor(std::string("Fidelidade"))).ordenar("nome").ordenar("id").todos())
    promocoes.push_back({{"id", p.id()},
                         {"nome", p.texto("nome")},
                         {"vigencia", data_br(p.instante("inicio_em")) + " a " + data_br(p.instante("fim_em"))},
                         {"valor_por_ponto", numero_ou_nulo(p.decimal_ou_nulo("valor_por_ponto"))},
                         {"valor_resgate_ponto", numero_ou_nulo(p.decimal_ou_nulo("valor_resgate_ponto"))},
                         {"publico", p.texto("publico")},
                         {"vigente", vigente_agora(p, agora)},
                         {"ativo", p.booleano("ativo")}});
  Json clientes = Json::array();
  // Ties in points are settled by id, which keeps the ranking, and who falls inside the limit,
  // stable between calls.
  for (const database::Registro& c : s.consulta("pessoas")
                                         .colunas({"nome_razao_social", "cpf_cnpj", "pontos"})
                                         .onde("pontos", ">", int64_t{0})
                                         .ordenar("pontos", true)
                                         .ordenar("id")
                                         .limite(LIMITE_RANKING)
                                         .todos())
    clientes.push_back({{"id", c.id()},
                        {"nome", c.texto("nome_razao_social")},
                        {"cpf_cnpj", c.texto("cpf_cnpj")},
                        {"pontos", c.inteiro("pontos")}});
  return Json{{"promocoes", std::move(promocoes)}, {"clientes", std::move(clientes)}};
}

int zerar_pontos(database::Sessao& s, std::optional<int64_t> pessoa_id) {
  try {
    // The write starts before the read, so the balances selected and the zeros written belong to
    // one transaction.
    s.iniciar_escrita();
    auto q = s.consulta("pessoas").colunas({"pontos"}).onde("pontos", ">", int64_t{0});
    // An id of 0 counts as no id: the filter is skipped and everyone with points is cleared.
    if (pessoa_id && *pessoa_id != 0) q.onde("id", "=", *pessoa_id);
    // Counts people changed, not points: balances of 5, 0 and 3 give 2, because the zero is never
    // selected.
    int afetados = 0;
    for (database::Registro& p : q.todos()) {
      p.definir("pontos", Valor(int64_t{0}));
      ++afetados;
    }
    s.commit();
    return afetados;
  } catch (...) {
    // Undoes the partial clearing, then passes the original exception on to the caller.
    s.rollback();
    throw;
  }
}

}  // namespace quelta::promocao_service
