// Apuração mensal do ICMS: débitos das notas de saída contra os créditos das entradas
// escrituradas, do CIAP e do saldo credor que o mês anterior fechado transportou; e o fechamento,
// que grava os números do mês uma vez só, para o mês seguinte ler o saldo a transportar.
//
//   Json a = fiscal::apuracao_icms(s, 2025, 3);          // icms_a_recolher, saldo_credor_transportar...
//   Json f = fiscal::fechar_apuracao_icms(s, 2025, 3);   // a segunda vez: SistemaInvalidoError
//
// Funções sem estado; a sessão dada é usada na thread de quem chama. O fechamento faz commit.
#pragma once

#include <cstdint>

#include "core/comum/valor.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::fiscal {

// {competencia, ano, mes, total_debitos, creditos_entradas, credito_ciap, saldo_credor_anterior,
// total_creditos, icms_a_recolher, saldo_credor_transportar, fechada, data_fechamento (quando
// fechada)}; os números sempre calculados de novo, também num mês fechado.
Json apuracao_icms(database::Sessao& s, int64_t ano, int64_t mes);
// Fecha a competência dentro de uma transação de escrita (a conferência de já fechada e a
// gravação juntas: duas estações fechando o mesmo mês, só uma fecha) e devolve a apuração
// calculada de novo. Mês já fechado, ou com um mês seguinte já fechado: SistemaInvalidoError.
Json fechar_apuracao_icms(database::Sessao& s, int64_t ano, int64_t mes);

}  // namespace quelta::fiscal
