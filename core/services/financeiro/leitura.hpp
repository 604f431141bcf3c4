// Interno do financeiro: a leitura dos valores que chegam (dinheiro, datas, limites de dia) e as
// somas em centavos, partilhadas pelas operações de títulos e pelas consultas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/comum/valor.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::financeiro_service::detail {

[[noreturn]] void recusar(const std::string& mensagem);
// Dinheiro: ausente ou vazio é 0; texto com vírgula perde os pontos e a vírgula vira ponto.
// Texto que não é número: "{campo}: valor numérico inválido.".
Decimal dec(const Json& v, const std::string& campo);
// Duas casas, metade para longe do zero.
Decimal q(const Decimal& d);
// Dinheiro que não pode ser negativo: "{campo} não pode ser negativo.".
Decimal dec_nao_negativo(const Json& v, const std::string& campo);
// Instante de um texto ISO (data ou data e hora; sem deslocamento é UTC); ausente ou vazio dá o
// padrão. Falha: "{campo}: data inválida (use AAAA-MM-DD).".
Instante data(const Json& v, const std::string& campo, const Instante& padrao);
// Limite de um filtro por dia: 00:00:00 do dia, ou 23:59:59.999999 quando `fim`.
// Texto que não é data: "Data inválida (use AAAA-MM-DD).".
Instante dia(const std::string& texto, bool fim);
std::optional<Instante> dia_opcional(const std::optional<std::string>& texto, bool fim);
// Centavos (soma inteira feita no banco) como Decimal de duas casas.
Decimal centavos(const Valor& v);
// Expressão SQL dos centavos de uma coluna de dinheiro: somar inteiros é exato, somar os
// números gravados não (0.70 + 0.10 daria 0.7999...).
std::string em_centavos(const std::string& coluna);
// Principal já baixado da parcela, somado no banco.
Decimal liquidado(database::Sessao& s, int64_t parcela_id);
// Dinheiro para a página (número JSON).
Json numero(const Decimal& d);
// Instante gravado (texto do SQL livre) em ISO.
std::string iso_gravado(const Valor& v);

}  // namespace quelta::financeiro_service::detail
