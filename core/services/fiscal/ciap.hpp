// CIAP: o crédito de ICMS dos bens do ativo imobilizado, apropriado em parcelas mensais (48 por
// padrão) a partir do mês da entrada, e o demonstrativo de um mês com a parcela de cada bem.
//
//   Decimal p = fiscal::valor_parcela(Decimal::de_texto("1000.00"), 48, 48);  // 20.99
//   Json d = fiscal::ciap(s, 2025, 3);   // {competencia, linhas, total_credito_mes, bens}
//
// Funções sem estado; a sessão dada é usada na thread de quem chama (só leitura).
#pragma once

#include <cstdint>

#include "core/comum/decimal.hpp"
#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"
#include "core/services/fiscal/competencia.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::fiscal {

// A parcela i (de 1 a n) de um crédito em n parcelas: 0 fora de 1..n ou com n < 1. A parcela
// regular é o crédito ÷ n em 2 casas (metade para o par) e a última fica com o resto, de modo que
// as n somam o crédito exato.
Decimal valor_parcela(const Decimal& credito, int64_t n, int64_t i);
// O número da parcela do bem na competência (o mês da entrada é a 1; antes dele, 0 ou menos).
int64_t indice_parcela(const database::Registro& bem, const Competencia& c);
// O crédito do bem na competência: a parcela do mês; 0 fora da janela das parcelas e, no bem
// encerrado com data de encerramento, nos meses depois do encerramento (o próprio mês credita).
Decimal credito_no_mes(const database::Registro& bem, const Competencia& c);
// O demonstrativo do mês: cada bem ativo, pela entrada, com {descricao, data_entrada,
// valor_icms_credito, numero_parcelas, parcela_atual, credito_mes, situacao}; mais
// total_credito_mes e bens. Competência inválida lança SistemaInvalidoError.
Json ciap(database::Sessao& s, int64_t ano, int64_t mes);
// O total creditado pelo CIAP na competência (o mesmo total do demonstrativo).
Decimal total_ciap(database::Sessao& s, const Competencia& c);

}  // namespace quelta::fiscal
