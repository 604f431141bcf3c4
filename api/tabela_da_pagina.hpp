// A listagem como a página a manda (colunas {nome, rotulo, tipo} e linhas de valores) lida para
// os escritores da exportação: usada por exportar_tabela e pelo anexo de enviar_email.
#pragma once

#include <vector>

#include "api/operacao.hpp"
#include "core/services/exportacao/exportacao_service.hpp"

namespace quelta::api {

// Colunas: objetos {nome, rotulo, tipo} (sem rótulo, o nome) ou textos; outra forma é
// ArgumentoInvalidoError.
std::vector<exportacao::Coluna> ler_colunas(const Json& colunas);
// Linhas: listas de valores; cada valor vira o texto que a página mostrou (null fica ausente).
std::vector<exportacao::Linha> ler_linhas(const Json& linhas);

}  // namespace quelta::api
