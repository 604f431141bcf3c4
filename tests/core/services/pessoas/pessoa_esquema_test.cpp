// O esquema da pessoa que a página monta: cada campo e cada campo das listas filhas é um dos que a
// gravação lê e o mapa completo devolve, e o mapa completo não tem campo de lista que o esquema
// deixe de mostrar (um campo faltando na tela apagaria o valor gravado ao salvar).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "core/services/pessoas/pessoa_esquema.hpp"
#include "core/services/pessoas/pessoa_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

using namespace quelta;
namespace ps = quelta::pessoa_service;

namespace {

class PessoaEsquema : public cadastro_apoio::Banco {};

std::set<std::string> nomes(const Json& campos) {
  std::set<std::string> n;
  for (const Json& c : campos) n.insert(c["nome"].get<std::string>());
  return n;
}

std::set<std::string> chaves(const Json& objeto) {
  std::set<std::string> n;
  for (const auto& [k, v] : objeto.items()) n.insert(k);
  return n;
}

}  // namespace

TEST_F(PessoaEsquema, CamposEListasConferemComOMapaCompleto) {
  const Json esquema = ps::esquema_json();
  auto s = empresa();
  const Json completo = ps::completo_json(ps::salvar(s, Json{
      {"nome_razao_social", "Empório Rosário"},
      {"telefones", Json::array({{{"numero", "9999-0000"}}})},
      {"emails", Json::array({{{"endereco", "a@b.com"}}})},
      {"enderecos", Json::array({{{"logradouro", "Rua A"}}})}}));
  for (const std::string& campo : nomes(esquema["campos"]))
    EXPECT_TRUE(completo.contains(campo)) << campo << " no esquema e fora do mapa completo";
  ASSERT_EQ(esquema["filhos"].size(), 3u);
  for (const Json& filho : esquema["filhos"]) {
    const std::string nome = filho["nome"].get<std::string>();
    SCOPED_TRACE(nome);
    ASSERT_EQ(completo[nome].size(), 1u);
    EXPECT_EQ(nomes(filho["campos"]), chaves(completo[nome][0]));
  }
  // As colunas da lista são chaves do resumo que a lista recebe.
  const Json resumo = ps::resumo_json(ps::obter(s, completo["id"].get<int64_t>()));
  for (const Json& c : esquema["colunas"]) EXPECT_TRUE(resumo.contains(c["nome"].get<std::string>())) << c.dump();
}
