// Rótulos de exibição das chaves de permissão, para as caixas de marcar da tela de grupos: a
// chave "NfeSaida" aparece como "NF-e / NFC-e de saída". A frase das recusas de acesso continua
// com rotulo_permissao (a chave separada nas maiúsculas), que o ponto de venda também escreve.
//
//   std::string r = usuario_service::rotulo_exibicao("ContasPagar");   // "Contas a pagar"
//
// Tabela constante: qualquer thread.
#pragma once

#include <string>
#include <string_view>

namespace quelta::usuario_service {

// O rótulo de exibição da chave; sem um na tabela, o de rotulo_permissao.
std::string rotulo_exibicao(std::string_view chave);

}  // namespace quelta::usuario_service
