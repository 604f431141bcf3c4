// As respostas das bibliotecas fiscais como a ponte as recebe (texto JSON, ou qualquer texto) e a
// busca de um valor por nome de chave, sem caixa e em profundidade, na ordem da própria resposta.
//
//   nlohmann::ordered_json r = fiscal::ler_resposta(texto);
//   std::string codigo = fiscal::texto_de(r, {"cStat", "codigo"});   // "" quando não acha
//
// Funções puras; de qualquer thread.
#pragma once

#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace quelta::fiscal {

// Texto aparado: vazio -> null; JSON -> o valor lido; outro texto -> {"texto": <texto>}. A ordem
// das chaves é a da resposta (a busca depende dela).
nlohmann::ordered_json ler_resposta(std::string_view texto);

// O primeiro valor não nulo de uma chave com um dos nomes (sem caixa): em cada mapa, entrada por
// entrada, a chave que casa encerra a busca naquele mapa; a que não casa é vasculhada (mapas e
// listas) antes da próxima. nullptr quando nada casa.
const nlohmann::ordered_json* buscar_chave(const nlohmann::ordered_json& resposta,
                                           std::initializer_list<std::string_view> nomes);

// O valor achado em texto (texto como está, números e lógicos escritos, mapas em JSON); "" quando
// não acha.
std::string texto_de(const nlohmann::ordered_json& resposta, std::initializer_list<std::string_view> nomes);

// O texto com cada byte que não decodifica como UTF-8 trocado por U+FFFD.
std::string utf8_reparado(std::string_view texto);

// A resposta inteira para o resultado mostrado à página.
nlohmann::json bruto(const nlohmann::ordered_json& resposta);

}  // namespace quelta::fiscal
