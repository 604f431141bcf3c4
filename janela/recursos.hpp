// Arquivos da página servidos pelo esquema próprio "quelta://app/...": traduz o caminho de um
// pedido num arquivo de dentro da pasta ui, e diz o tipo do conteúdo pela extensão.
// Sem GTK; chamado pela janela na thread da interface, mas não guarda estado.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quelta::janela {

inline constexpr const char* ESQUEMA = "quelta";
inline constexpr const char* ORIGEM_PAGINA = "quelta://app/";

// Arquivo regular dentro de pasta_ui que o caminho (%-codificado, como veio no endereço) nomeia;
// caminho vazio ou "/" é index.html. Ausente quando o caminho tem "..", barra invertida, NUL
// ou %-código inválido, quando o arquivo não existe ou quando, seguidos os atalhos (symlinks),
// ele fica fora de pasta_ui: nenhum pedido da página lê arquivo fora dela.
std::optional<std::filesystem::path> resolver_recurso(const std::filesystem::path& pasta_ui,
                                                      const std::string& caminho);

// Tipo MIME pela extensão ("text/html; charset=utf-8", "text/javascript; charset=utf-8" ...);
// extensões desconhecidas: "application/octet-stream".
std::string tipo_conteudo(const std::filesystem::path& arquivo);

}  // namespace quelta::janela
