// Resumo de PIS/COFINS e a escolha do resumo da EFD (ver efd.hpp).
#include "core/services/fiscal/efd.hpp"

#include <nlohmann/json.hpp>

#include "core/services/fiscal/apuracao_icms.hpp"
#include "core/services/fiscal/ciap.hpp"
#include "core/services/fiscal/competencia.hpp"

namespace quelta::fiscal {

// Sums the month's PIS and COFINS on outgoing and incoming items, and picks a report by name.
// efd() validates the name through relatorio_efd first, so an unknown one throws before any query.
// A name added to this list also needs its own branch in efd(), or it falls through to
// contribuicoes. The list is static because relatorio_efd returns a reference into it.
const std::vector<std::string>& relatorios_efd() {
  static const std::vector<std::string> nomes = {"icms", "ciap", "contribuicoes"};
  return nomes;
}

const std::string& relatorio_efd(std::string_view nome) {
  for (const std::string& r : relatorios_efd())
    if (r == nome) return r;
  throw SistemaInvalidoError("Relatório EFD desconhecido: " + std::string(nome));
}

Json efd_contribuicoes(database::Sessao& s, int64_t ano, int64_t mes) {
  const Competencia c = competencia(ano, mes);
  // Results follow the order of the requested columns: index 0 is PIS and 1 is COFINS, as
  // a_recolher expects.
  const auto debitos = somar_itens(s, c, Lado::Saida, {"valor_pis", "valor_cofins"});
  const auto creditos = somar_itens(s, c, Lado::Entrada, {"valor_pis", "valor_cofins"});
  const Decimal zero = Decimal::de_coeficiente(0, 2);
  // Each tax stops at zero separately: PIS 100 less 130 gives 0.00 and COFINS 400 less 300 gives
  // 100.00, so the total is 100.00, not 70.00.
  auto a_recolher = [&](size_t k) {
    const Decimal d = debitos[k] - creditos[k];
    return d.sinal() > 0 ? d : zero;
  };
  const Decimal pis = a_recolher(0), cofins = a_recolher(1);
  return {{"competencia", c.texto()},
          {"receita_bruta", dinheiro_json(somar_total_das_saidas(s, c))},
          {"pis_debito", dinheiro_json(debitos[0])},
          {"pis_credito", dinheiro_json(creditos[0])},
          {"pis_a_recolher", dinheiro_json(pis)},
          {"cofins_debito", dinheiro_json(debitos[1])},
          {"cofins_credito", dinheiro_json(creditos[1])},
          {"cofins_a_recolher", dinheiro_json(cofins)},
          {"total_a_recolher", dinheiro_json(pis + cofins)}};
}

Json efd(database::Sessao& s, std::string_view relatorio, int64_t ano, int64_t mes) {
  const std::string& nome = relatorio_efd(relatorio);
  if (nome == "ciap") return ciap(s, ano, mes);
  if (nome == "icms") return apuracao_icms(s, ano, mes);
  return efd_contribuicoes(s, ano, mes);
}

}  // namespace quelta::fiscal
