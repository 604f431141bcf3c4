// As áreas da ponte: cada uma registra as suas operações numa função própria, definida em
// api/operacoes_<area>.cpp, e entra na lista AREAS, que o construtor da VevazoApi percorre.
// Sem registro por inicialização estática: bibliotecas estáticas descartam objetos que ninguém
// referencia. Área nova: declarar a função aqui e pôr o nome dela em AREAS (uma linha cada).
#pragma once

#include "api/operacao.hpp"

namespace quelta::api {

using RegistrarArea = void (*)(Operacoes&);

void operacoes_janela(Operacoes& t);   // minimizar, fechar, fechamento_confirmado
void operacoes_sessao(Operacoes& t);   // entrar, sair, trocar_senha, status, empresas, permissões

inline constexpr RegistrarArea AREAS[] = {
    operacoes_janela,
    operacoes_sessao,
};

}  // namespace quelta::api
