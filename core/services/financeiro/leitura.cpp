// Leitura de valores e somas em centavos do financeiro (ver leitura.hpp).
#include "core/services/financeiro/leitura.hpp"

#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/services/financeiro/financeiro_service.hpp"

namespace quelta::financeiro_service::detail {

// Turns incoming JSON and database cells into Decimal and Instante values, reporting bad input by
// throwing through recusar. dec parses and dec_nao_negativo rounds its result before testing the
// sign; dia_opcional settles blank text before calling dia. em_centavos and centavos work as a
// pair: one makes SQL sum integer cents, the other puts the decimal point back, and liquidado uses
// both.
void recusar(const std::string& mensagem) { throw FinanceiroInvalidoError(mensagem); }

Decimal dec(const Json& v, const std::string& campo) {
  if (v.is_null()) return Decimal::de_inteiro(0);
  // Tested before is_number, which is also true for integers: through a double, values above 2^53
  // could lose digits.
  if (v.is_number_integer()) return Decimal::de_inteiro(v.get<int64_t>());
  if (v.is_number()) return Decimal::de_double(v.get<double>());
  if (v.is_string()) {
    const std::string t = texto::aparar(v.get<std::string>());
    if (t.empty()) return Decimal::de_inteiro(0);
    if (auto d = Decimal::tentar_pagina(t)) return *d;
  }
  // Booleans, arrays, objects and unreadable text end here; recusar never returns, so no value is
  // needed after it.
  recusar(campo + ": valor numérico inválido.");
}

Decimal q(const Decimal& d) { return d.quantizar(2, Arredondamento::HALF_UP); }

Decimal dec_nao_negativo(const Json& v, const std::string& campo) {
  Decimal d = q(dec(v, campo));
  // The sign is tested after rounding, so -0.004 counts as 0.00 and passes.
  if (d.sinal() < 0) recusar(campo + " não pode ser negativo.");
  return d;
}

Instante data(const Json& v, const std::string& campo, const Instante& padrao) {
  if (v.is_null() || (v.is_string() && texto::aparar(v.get<std::string>()).empty())) return padrao;
  if (v.is_string())
    if (auto i = Instante::tentar_iso(texto::aparar(v.get<std::string>()))) return *i;
  recusar(campo + ": data inválida (use AAAA-MM-DD).");
}

Instante dia(const std::string& texto, bool fim) {
  const std::string t = texto::aparar(texto);
  // Só a data: um texto com hora não é um dia.
  auto d = t.size() == 10 ? Data::tentar_iso(t) : std::nullopt;
  if (!d) recusar("Data inválida (use AAAA-MM-DD).");
  const Instante inicio = Instante::de_data(*d);
  // A day has 86,400,000,000 microseconds; taking one off keeps the end inside the same day, for
  // an inclusive comparison.
  return fim ? inicio.mais_micros(86'400'000'000LL - 1) : inicio;
}

std::optional<Instante> dia_opcional(const std::optional<std::string>& texto, bool fim) {
  if (!texto || texto::aparar(*texto).empty()) return std::nullopt;
  return dia(*texto, fim);
}

Decimal centavos(const Valor& v) {
  // An integer is a count of cents (1234 becomes 12.34), while a Decimal is already in currency
  // units and is only rounded.
  if (auto* i = std::get_if<int64_t>(&v)) return Decimal::de_coeficiente(*i, 2);
  if (auto* d = std::get_if<Decimal>(&v)) return q(*d);
  return Decimal::de_coeficiente(0, 2);
}

// ROUND comes before CAST because CAST truncates: 0.29 * 100 is 28.999... in floating point and
// would give 28.
std::string em_centavos(const std::string& coluna) { return "CAST(ROUND(" + coluna + " * 100) AS INTEGER)"; }

Decimal liquidado(database::Sessao& s, int64_t parcela_id) {
  auto r = s.consultar("SELECT COALESCE(SUM(" + em_centavos("valor_principal") +
                           "), 0) FROM liquidacoes_parcela WHERE parcela_id = ?",
                       {Valor(parcela_id)});
  // An aggregate without GROUP BY returns one row even when nothing matches, so front() has a row
  // to read.
  return centavos(r.linhas.front().front());
}

Json numero(const Decimal& d) { return valor_json(Valor(q(d))); }

std::string iso_gravado(const Valor& v) {
  if (auto* s = std::get_if<std::string>(&v))
    if (auto i = Instante::tentar_iso(*s)) return i->iso();
  return "";
}

}  // namespace quelta::financeiro_service::detail
