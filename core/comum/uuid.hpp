// UUIDs em texto canônico minúsculo com hífens (36 caracteres).
#pragma once

#include <string>
#include <string_view>

namespace quelta {

// Versão 4 (aleatório, fonte segura).
std::string novo_uuid();
// Versão 5 (SHA-1 sobre o espaço de nomes e o nome), como uuid.uuid5 do Python.
std::string uuid_v5(std::string_view espaco_de_nomes, std::string_view nome);
// Espaço de nomes DNS padrão (RFC 4122).
inline constexpr std::string_view UUID_NAMESPACE_DNS = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

}  // namespace quelta
