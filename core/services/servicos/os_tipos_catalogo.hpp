// O catálogo embutido de tipos de ordem de serviço: 50 tipos em sete categorias, cada um com as
// suas etapas, os documentos fiscais que o ramo costuma emitir e os campos próprios do
// formulário da ordem. É a única fonte dos campos: a semeadura (tipo_os_service) copia-o para
// cada banco de empresa; nada é buscado fora.
//
//   for (const TipoCatalogo& t : CATALOGO_TIPOS_OS) ... t.chave, t.campos[0].rotulo ...
//
// Dados constantes: qualquer thread.
#pragma once

#include <string_view>
#include <vector>

namespace quelta::servicos {

// Um campo do formulário dinâmico. Texto vazio = ausente (opções, condição).
struct CampoCatalogo {
  std::string_view nome;
  std::string_view rotulo;
  std::string_view tipo_campo = "texto";  // "texto", "selecao", "numero", "sim_nao", "data"
  bool obrigatorio = false;
  std::string_view opcoes = "";            // escolhas de "selecao", separadas por vírgula
  std::string_view campo_condicional = "";
  std::string_view valor_condicional = "";
};

struct TipoCatalogo {
  std::string_view chave;
  std::string_view nome;
  std::string_view categoria;
  std::string_view cnae_sugerido;
  std::string_view descricao;
  std::string_view etapas;              // vazio = sem etapas
  std::string_view documentos_fiscais;  // "NFSe", "NFSe,NFe" ou "NFSe,NFe,NFCe"
  std::vector<CampoCatalogo> campos;
};

extern const std::vector<TipoCatalogo> CATALOGO_TIPOS_OS;

}  // namespace quelta::servicos
