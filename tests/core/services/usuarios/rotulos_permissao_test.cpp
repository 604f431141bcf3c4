// Rótulos de exibição das chaves de permissão: o nome do negócio quando a tabela tem um, a chave
// separada nas maiúsculas quando não; toda chave do catálogo tem um rótulo.
#include <gtest/gtest.h>

#include "core/services/usuarios/rotulos_permissao.hpp"
#include "core/services/usuarios/usuario_service.hpp"

namespace us = quelta::usuario_service;

TEST(RotulosPermissao, NomeDoNegocioOuAChaveSeparada) {
  const std::pair<const char*, const char*> casos[] = {
      {"NfeSaida", "NF-e / NFC-e de saída"}, {"ContasPagar", "Contas a pagar"},
      {"Promocoes", "Promoções"},           {"RelCurvaAbc", "Curva ABC"},
      {"Sangria", "Sangria"},               {"ChaveNova", "Chave Nova"}};
  for (auto [chave, rotulo] : casos) EXPECT_EQ(us::rotulo_exibicao(chave), rotulo) << chave;
  for (const us::GrupoDeChaves& g : us::PERMISSOES)
    for (std::string_view k : g.chaves) EXPECT_FALSE(us::rotulo_exibicao(k).empty()) << k;
}
