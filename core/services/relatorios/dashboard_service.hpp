// O painel da tela inicial: as quatro séries dos gráficos (vendas dos últimos 14 dias, formas de
// pagamento e produtos mais vendidos dos últimos 30, contas a receber e a pagar) e os contadores
// do dia, prontos para desenhar: a página só decide onde pintar.
//
//   Json g = dashboard_service::series(s);        // vendas_periodo, formas_pagamento, ...
//   Json r = dashboard_service::resumo(s);        // vendas_hoje, total_hoje, ...
//
// Funções sobre a sessão dada (uma thread por vez); não gravam nada. `hoje` é a data UTC.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "core/comum/data_hora.hpp"
#include "core/comum/valor.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::dashboard_service {

// Pontos dos 14 dias (o último é hoje), cada dia com valor e quantidade, dia sem venda com 0.
Json vendas_por_dia(database::Sessao& s, Data hoje = Data::hoje_utc());
// Vendas dos últimos 30 dias por forma de pagamento, maior total primeiro ("Outros" sem forma).
Json por_forma_de_pagamento(database::Sessao& s, Data hoje = Data::hoje_utc());
// Os 6 itens de maior total dos últimos 30 dias, agrupados pela descrição do item.
Json top_produtos(database::Sessao& s, Data hoje = Data::hoje_utc());
// Parcelas em aberto a receber e a pagar dos próximos 30 dias e as vencidas.
Json contas_do_mes(database::Sessao& s, Data hoje = Data::hoje_utc());
// As quatro acima: {vendas_periodo, formas_pagamento, top_produtos, contas}.
Json series(database::Sessao& s, Data hoje = Data::hoje_utc());
// Contadores: vendas_hoje, total_hoje, produtos_ativos, estoque_baixo.
Json resumo(database::Sessao& s, Data hoje = Data::hoje_utc());

}  // namespace quelta::dashboard_service
