// Valor de uma coluna: nulo, inteiro, booleano, Decimal, texto, data ou instante.
// É o que as linhas genéricas (Registro) guardam e o que vira JSON para a página.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"

namespace quelta {

using Nulo = std::monostate;
using Valor = std::variant<Nulo, int64_t, bool, Decimal, std::string, Data, Instante>;

// Resposta da ponte: mantém a ordem das chaves (os esquemas enviados à página dependem dela).
using Json = nlohmann::ordered_json;

inline bool nulo(const Valor& v) { return std::holds_alternative<Nulo>(v); }

// Conversão de um valor gravado para a resposta: Decimal vira número de ponto flutuante,
// instante vira texto ISO (com "+00:00" só quando tem zona), data vira 'YYYY-MM-DD', o resto
// passa sem mudança (nulo vira null).
Json valor_json(const Valor& v);

}  // namespace quelta
