// Conciliação bancária, saldos das contas, fluxo de caixa e sugestão de juros e multa. Leituras
// em SQL livre com somas em centavos inteiros (ver financeiro_service.cpp); só a conciliação
// escreve.
#include <map>

#include <nlohmann/json.hpp>

#include "core/database/sessao.hpp"
#include "core/services/financeiro/financeiro_service.hpp"
#include "core/services/financeiro/leitura.hpp"

namespace quelta::financeiro_service {

using detail::numero;
using detail::q;
using detail::recusar;
using database::ResultadoSql;

namespace {

// Answers the financial screens from settlements joined to their instalments, titles and accounts,
// and returns JSON. Amounts are added up in SQL through one shared expression for the money moved,
// then converted from cents to Decimal before any further arithmetic. The balance query serves
// both the account list and the cash flow, which asks for it as of the start of its period.
// Reconciling changes its records inside a single transaction.
const Decimal ZERO = Decimal::de_coeficiente(0, 2);

// Dinheiro efetivamente movido por uma baixa, em centavos: principal + juros + multa − desconto.
std::string valor_pago_sql(const std::string& l) {
  // A principal of 100.00 with 2.00 interest, 1.00 fine and 3.00 discount gives 10000 + 200 + 100
  // - 300 = 10000 cents. The argument is the table alias used by the surrounding query.
  return "(" + detail::em_centavos(l + ".valor_principal") + " + " + detail::em_centavos(l + ".juros") + " + " +
         detail::em_centavos(l + ".multa") + " - " + detail::em_centavos(l + ".desconto") + ")";
}

// Text of a result column, with the default standing in for null, for a value that isn't text and
// for an empty string.
std::string txt(const Valor& v, const char* padrao) {
  auto* t = std::get_if<std::string>(&v);
  return t && !t->empty() ? *t : std::string(padrao);
}

struct SaldoConta {
  int64_t id;
  std::string nome, tipo;
  Decimal inicial, entradas, saidas;
};

// Saldos das contas ativas, contando só as baixas pagas antes de `antes_de` (todas quando vazio).
// Baixa de título a pagar é saída; qualquer outra (a receber, ou sem título) é entrada.
std::vector<SaldoConta> saldos(Sessao& s, const std::optional<Instante>& antes_de) {
  // The date filter sits inside the subquery, so an account with no settlement before that date
  // still appears, with zeros. In the outer WHERE it would drop out, and its opening balance with
  // it.
  std::string filtro = antes_de ? " WHERE l.data_pagamento < ?" : "";
  std::vector<Valor> par;
  if (antes_de) par.emplace_back(antes_de->armazenado());
  auto r = s.consultar(
      "SELECT c.id, c.nome, c.tipo, " + detail::em_centavos("c.saldo_inicial") +
          ", COALESCE(SUM(CASE WHEN m.tipo = 'Pagar' THEN 0 ELSE m.vp END), 0)"
          ", COALESCE(SUM(CASE WHEN m.tipo = 'Pagar' THEN m.vp ELSE 0 END), 0) "
          "FROM contas_caixa c LEFT JOIN (SELECT l.conta_caixa_id AS conta, t.tipo AS tipo, " + valor_pago_sql("l") +
          " AS vp FROM liquidacoes_parcela l LEFT JOIN parcelas_financeiras p ON p.id = l.parcela_id "
          "LEFT JOIN titulos_financeiros t ON t.id = p.titulo_id" + filtro + ") m ON m.conta = c.id "
          "WHERE c.ativo = 1 GROUP BY c.id ORDER BY c.nome, c.id",
      par);
  std::vector<SaldoConta> v;
  // Read by position, in the order of the SELECT; a column added there shifts these indexes.
  for (const auto& l : r.linhas)
    v.push_back({std::get<int64_t>(l[0]), txt(l[1], ""), txt(l[2], ""), detail::centavos(l[3]),
                 detail::centavos(l[4]), detail::centavos(l[5])});
  return v;
}

Decimal total_saldos(const std::vector<SaldoConta>& v) {
  Decimal t = ZERO;
  // An opening balance of 100.00 with 50.00 in and 30.00 out adds 120.00.
  for (const auto& c : v) t += c.inicial + c.entradas - c.saidas;
  return t;
}

}  // namespace

int64_t conciliar(Sessao& s, const std::vector<int64_t>& liquidacao_ids, bool conciliado) {
  if (liquidacao_ids.empty()) recusar("Selecione ao menos um lançamento.");
  try {
    s.iniciar_escrita();
    std::vector<Valor> ids(liquidacao_ids.begin(), liquidacao_ids.end());
    auto baixas = s.consulta("liquidacoes_parcela").onde_em("id", ids).todos();
    // Read once, so the whole batch gets the same reconciliation time.
    const Instante agora = agora_utc();
    for (Registro& l : baixas) {
      l.definir("conciliado", conciliado);
      if (conciliado) l.definir("data_conciliacao", Valor(agora));
      else l.definir("data_conciliacao", Valor(Nulo{}));
    }
    s.commit();
    // Counts the records found, which can be fewer than the ids received.
    return static_cast<int64_t>(baixas.size());
  } catch (...) {
    // Undoes the whole batch on any failure and passes the original exception on to the caller.
    s.rollback();
    throw;
  }
}

Json lancamentos_conciliacao(Sessao& s, std::optional<int64_t> conta_caixa_id, const std::optional<std::string>& inicio,
                             const std::optional<std::string>& fim, bool somente_pendentes) {
  const auto de = detail::dia_opcional(inicio, false);
  const auto ate = detail::dia_opcional(fim, true);
  std::string sql = "SELECT l.id, l.data_pagamento, t.descricao, p.numero, t.tipo, c.nome, l.forma_pagamento, " +
                    valor_pago_sql("l") + ", l.conciliado FROM liquidacoes_parcela l "
                    "LEFT JOIN parcelas_financeiras p ON p.id = l.parcela_id "
                    "LEFT JOIN titulos_financeiros t ON t.id = p.titulo_id "
                    "LEFT JOIN contas_caixa c ON c.id = l.conta_caixa_id WHERE 1 = 1";
  // Placeholders are filled by position, so each filter adds its condition and its value together.
  // The fixed condition in the query lets every one of them start with AND.
  std::vector<Valor> par;
  if (conta_caixa_id) { sql += " AND l.conta_caixa_id = ?"; par.emplace_back(*conta_caixa_id); }
  if (de) { sql += " AND l.data_pagamento >= ?"; par.emplace_back(de->armazenado()); }
  if (ate) { sql += " AND l.data_pagamento <= ?"; par.emplace_back(ate->armazenado()); }
  if (somente_pendentes) sql += " AND l.conciliado = 0";
  sql += " ORDER BY l.data_pagamento DESC, l.id DESC";
  auto r = s.consultar(sql, par);
  Json linhas = Json::array();
  int64_t conciliados = 0, pendentes = 0;
  Decimal valor_pendente = ZERO;
  for (const auto& l : r.linhas) {
    const Decimal valor = detail::centavos(l[7]);
    // Only a non-zero integer counts as reconciled; a null is treated as pending.
    const bool ok = std::holds_alternative<int64_t>(l[8]) && std::get<int64_t>(l[8]) != 0;
    ok ? ++conciliados : ++pendentes;
    if (!ok) valor_pendente += valor;
    linhas.push_back(Json{{"id", std::get<int64_t>(l[0])},
                          {"data_pagamento", detail::iso_gravado(l[1])},
                          {"descricao", txt(l[2], "—")},
                          {"parcela", std::holds_alternative<int64_t>(l[3]) ? std::get<int64_t>(l[3]) : 0},
                          {"tipo", txt(l[4], "") == "Pagar" ? "Saída" : "Entrada"},
                          {"conta", txt(l[5], "—")},
                          {"forma_pagamento", txt(l[6], "")},
                          {"valor", numero(valor)},
                          {"conciliado", ok}});
  }
  // Taken before linhas is moved into the result, since its size can't be relied on afterwards.
  const auto total = static_cast<int64_t>(linhas.size());
  return Json{{"linhas", std::move(linhas)}, {"total", total}, {"conciliados", conciliados},
              {"pendentes", pendentes}, {"valor_pendente", numero(valor_pendente)}};
}

Json saldos_contas(Sessao& s) {
  const auto v = saldos(s, std::nullopt);
  Json contas = Json::array();
  for (const auto& c : v)
    contas.push_back(Json{{"id", c.id}, {"nome", c.nome}, {"tipo", c.tipo}, {"saldo_inicial", numero(c.inicial)},
                          {"entradas", numero(c.entradas)}, {"saidas", numero(c.saidas)},
                          {"saldo", numero(c.inicial + c.entradas - c.saidas)}});
  return Json{{"contas", std::move(contas)}, {"saldo_total", numero(total_saldos(v))}};
}

Json fluxo_caixa(Sessao& s, const std::optional<std::string>& inicio, const std::optional<std::string>& fim) {
  const Data hoje = Data::hoje_utc();
  // Without dates the period runs from the first day of the current month to 90 days from today.
  const Instante de = detail::dia_opcional(inicio, false).value_or(Instante::de_data(Data(hoje.ano(), hoje.mes(), 1)));
  const Instante ate = detail::dia_opcional(fim, true).value_or(detail::dia(hoje.mais_dias(90).iso(), true));
  if (ate < de) recusar("A data final não pode ser anterior à inicial.");
  // Both queries below take these two values in this order, start and then end.
  const std::vector<Valor> periodo = {Valor(de.armazenado()), Valor(ate.armazenado())};

  struct Dia {
    Decimal receber = ZERO, pagar = ZERO, recebido = ZERO, pago = ZERO;
  };
  // Keys are dates in year-month-day text, so the map iterates in calendar order, which the
  // running balance depends on.
  std::map<std::string, Dia> dias;
  // Cada consulta devolve (dia, tipo do título, centavos): a receber vai para `receber`, o resto
  // para `pagar`.
  auto somar = [&](const ResultadoSql& r, Decimal Dia::*receber, Decimal Dia::*pagar) {
    for (const auto& l : r.linhas) {
      // Creates the day with zeros on its first movement. Days with no movement in either query
      // produce no line.
      Dia& d = dias[txt(l[0], "")];
      d.*(txt(l[1], "") == "Receber" ? receber : pagar) += detail::centavos(l[2]);
    }
  };
  // Forecast is what remains of each open instalment: one of 300.00 with 100.00 of principal
  // settled counts 200.00. Interest and fines paid don't reduce it.
  auto previsto = s.consultar(
      "SELECT substr(p.data_vencimento, 1, 10), t.tipo, SUM(" + detail::em_centavos("p.valor") +
          " - (SELECT COALESCE(SUM(" + detail::em_centavos("l.valor_principal") +
          "), 0) FROM liquidacoes_parcela l WHERE l.parcela_id = p.id)) "
          "FROM parcelas_financeiras p JOIN titulos_financeiros t ON t.id = p.titulo_id "
          "WHERE p.status IN ('Aberta', 'Parcial') AND t.status <> 'Cancelado' "
          "AND p.data_vencimento >= ? AND p.data_vencimento <= ? GROUP BY 1, 2",
      periodo);
  somar(previsto, &Dia::receber, &Dia::pagar);
  auto realizado = s.consultar(
      "SELECT substr(l.data_pagamento, 1, 10), t.tipo, SUM(" + valor_pago_sql("l") +
          ") FROM liquidacoes_parcela l JOIN parcelas_financeiras p ON p.id = l.parcela_id "
          "JOIN titulos_financeiros t ON t.id = p.titulo_id "
          "WHERE l.data_pagamento >= ? AND l.data_pagamento <= ? GROUP BY 1, 2",
      periodo);
  somar(realizado, &Dia::recebido, &Dia::pago);

  // O saldo de partida é o das contas no começo do período: o saldo de hoje já contém as baixas
  // do período, que entram de novo como realizado de cada dia e seriam contadas duas vezes.
  const Decimal inicial = total_saldos(saldos(s, de));
  Decimal corrente = inicial;
  Dia soma;
  Json linhas = Json::array();
  for (const auto& [dia, d] : dias) {
    const Decimal previsto_dia = d.receber - d.pagar;
    const Decimal realizado_dia = d.recebido - d.pago;
    // Forecast and realised can be added because the forecast already excludes settled principal.
    // Starting at 1000.00, a day with 200.00 to receive and 50.00 paid ends at 1150.00, and the
    // next day continues from there.
    corrente = corrente + previsto_dia + realizado_dia;
    soma.receber += d.receber;
    soma.pagar += d.pagar;
    soma.recebido += d.recebido;
    soma.pago += d.pago;
    linhas.push_back(Json{{"dia", dia},
                          {"receber_previsto", numero(d.receber)},
                          {"pagar_previsto", numero(d.pagar)},
                          {"recebido", numero(d.recebido)},
                          {"pago", numero(d.pago)},
                          {"resultado_previsto", numero(previsto_dia)},
                          {"resultado_realizado", numero(realizado_dia)},
                          {"saldo_projetado", numero(corrente)}});
  }
  return Json{{"linhas", std::move(linhas)}, {"saldo_inicial", numero(inicial)}, {"a_receber", numero(soma.receber)},
              {"a_pagar", numero(soma.pagar)},   {"recebido", numero(soma.recebido)}, {"pago", numero(soma.pago)},
              {"saldo_projetado", numero(corrente)}};
}

Json sugerir_encargos(Sessao& s, int64_t parcela_id, const std::optional<std::string>& data_pagamento) {
  auto parcela = parcela_id > 0 ? s.obter("parcelas_financeiras", parcela_id) : std::nullopt;
  if (!parcela) recusar("Parcela não encontrada.");
  const Instante hoje = Instante::de_data(Data::hoje_utc());
  const Instante pagamento = detail::data(data_pagamento ? Json(*data_pagamento) : Json(), "Data do pagamento", hoje);
  const auto venc = parcela->instante("data_vencimento");
  // Whole calendar days, whatever the time of day; an instalment with no due date counts as not
  // late.
  const int64_t atraso = venc ? pagamento.data().dias_desde_1970() - venc->data().dias_desde_1970() : 0;
  // Charges are computed on the unsettled part, not on the full value of the instalment.
  const Decimal resto = q(parcela->decimal("valor")) - detail::liquidado(s, parcela_id);
  if (atraso <= 0 || resto.sinal() <= 0)
    return Json{{"dias_atraso", 0}, {"juros", numero(ZERO)}, {"multa", numero(ZERO)}, {"saldo", numero(resto)}};
  Decimal taxa_juros = ZERO, taxa_multa = ZERO;
  // Rates come from the first company by id; with no company, or with a rate left null, that
  // charge is zero.
  if (auto e = s.consulta("empresas").ordenar("id").primeiro()) {
    taxa_juros = e->decimal_ou_nulo("juros_mora_mensal").value_or(ZERO);
    taxa_multa = e->decimal_ou_nulo("multa_atraso").value_or(ZERO);
  }
  // Juros simples pro rata die sobre um mês de 30 dias; a multa incide uma vez.
  const Decimal juros = (resto * taxa_juros * Decimal::de_inteiro(atraso)).dividir(Decimal::de_inteiro(3000), 2);
  // With 1000.00 outstanding, 1% a month and 15 days late, interest is 1000 × 1 × 15 / 3000 =
  // 5.00, where 3000 joins the 100 of the percentage and the 30 days. A 2% fine gives 20.00
  // whatever the delay, for a total of 1025.00.
  const Decimal multa = (resto * taxa_multa).dividir(Decimal::de_inteiro(100), 2);
  return Json{{"dias_atraso", atraso},        {"juros", numero(juros)}, {"multa", numero(multa)},
              {"saldo", numero(resto)}, {"total", numero(resto + juros + multa)}};
}

}  // namespace quelta::financeiro_service
