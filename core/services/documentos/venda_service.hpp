// As vendas do ponto de venda, que aquele programa grava no mesmo arquivo: esta retaguarda só as
// lista (e os relatórios as leem).
//
//   auto vendas = venda_service::listar_vendas(s, 10);   // as dez de número mais alto
//   Json j = venda_service::venda_json(vendas.front());
//
// Funções sobre a sessão dada (uma thread por vez); não gravam nada.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::venda_service {

inline constexpr int64_t LIMITE_PADRAO = 100;

struct VendaListada {
  database::Registro venda;
  std::vector<database::Registro> itens;
};

// As `limite` vendas de número mais alto, da maior para a menor, com os itens (uma consulta para
// todos). Limite zero ou negativo vale o padrão.
std::vector<VendaListada> listar_vendas(database::Sessao& s, int64_t limite = LIMITE_PADRAO);
// id, numero, data (ISO), forma_pagamento, status, qtd_itens, total e itens ({descricao,
// quantidade, preco_unitario, total}).
Json venda_json(const VendaListada& v);

}  // namespace quelta::venda_service
