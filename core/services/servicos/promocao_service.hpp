// Promoções e a central de fidelidade: se uma promoção está em vigor, o resumo das promoções de
// pontos com o ranking de quem tem pontos, e o zerar dos pontos. Os pontos nascem e são
// resgatados no ponto de venda; aqui só se consultam e zeram.
//
//   if (promocao_service::vigente_agora(promocao)) ...
//   Json r = promocao_service::resumo_fidelidade(s);      // {promocoes: [...], clientes: [...]}
//   int n = promocao_service::zerar_pontos(s, std::nullopt);
//
// Funções sobre a sessão dada (uma thread por vez).
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/data_hora.hpp"
#include "core/database/registro.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::promocao_service {

// Ligada e com o instante (agora, quando não dado) entre início e fim, as duas pontas incluídas.
bool vigente_agora(const database::Registro& promocao, std::optional<Instante> instante = std::nullopt);

// As promoções "Fidelidade" (ligadas ou não) por nome, cada uma com id, nome, vigencia
// ("dd/mm/aaaa a dd/mm/aaaa"), valor_por_ponto, valor_resgate_ponto (números ou null), publico,
// vigente e ativo; e as até 100 pessoas com pontos, da que tem mais para a que tem menos
// ({id, nome, cpf_cnpj, pontos}).
Json resumo_fidelidade(database::Sessao& s);
inline constexpr int LIMITE_RANKING = 100;

// Zera os pontos da pessoa (ou de todas, sem id) que tem mais de 0 e faz commit; devolve quantas
// mudaram.
int zerar_pontos(database::Sessao& s, std::optional<int64_t> pessoa_id);

}  // namespace quelta::promocao_service
