// O formulário e a lista de pessoas descritos para a página, na mesma forma dos esquemas dos
// cadastros: os campos da pessoa (com os oito papéis), as colunas da lista e as três listas
// filhas (telefones, e-mails, endereços) com todos os campos que a gravação lê.
//
//   Json e = pessoa_service::esquema_json();   // {campos, colunas, filhos}
//
// Dados fixos, montados a cada chamada: qualquer thread.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "core/comum/valor.hpp"

namespace quelta::pessoa_service {

// campos (descrições de campo), colunas ({nome, rotulo, tipo}) e filhos ({nome, rotulo, singular,
// disposicao, campos}); "empilhada" pede um bloco por filho em vez de uma linha de grade.
Json esquema_json();

}  // namespace quelta::pessoa_service
