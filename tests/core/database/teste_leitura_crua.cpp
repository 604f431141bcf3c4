// Leitura preguiçosa das linhas: a consulta guarda a forma crua e cada Valor só é montado quando
// a coluna é lida. O que se vê de fora não muda: mesmos valores, e valor gravado inválido ainda
// falha na consulta, não na primeira leitura da coluna.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/comum/erros.hpp"
#include "core/database/database.hpp"
#include "core/database/sessao.hpp"
#include "tests/core/database/apoio_banco.hpp"

using namespace quelta;
using namespace quelta::database;

namespace {

class LeituraCrua : public apoio_banco::PastaDados {
 protected:
  void SetUp() override {
    PastaDados::SetUp();
    arquivo = raiz / "empresa.db";
    inicializar(arquivo);
  }

  // Uma categoria gravada como o outro programa (ou um arquivo estragado) a deixaria; `campo`
  // recebe o valor SQL dado.
  void gravar_categoria(const std::string& campo, const std::string& valor_sql) {
    std::string campos = "uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, nome, ativo";
    std::string valores = "'u', '2020-01-01 00:00:00.000000', '2020-01-01 00:00:00.000000', 1, 1, 'Doces', 1";
    // O campo pedido substitui o padrão da lista.
    const std::string lista[] = {"uuid", "criado_em", "alterado_em", "pendente_sincronizacao", "row_version",
                                 "nome", "ativo"};
    bool na_lista = false;
    for (const auto& c : lista) na_lista = na_lista || c == campo;
    if (!na_lista) {
      campos += ", " + campo;
      valores += ", " + valor_sql;
      sqlite(arquivo, "DELETE FROM categorias; INSERT INTO categorias (" + campos + ") VALUES (" + valores + ")");
      return;
    }
    sqlite(arquivo, "DELETE FROM categorias; INSERT INTO categorias (" + campos + ") VALUES (" + valores +
                        "); UPDATE categorias SET " + campo + " = " + valor_sql);
  }

  std::filesystem::path arquivo;
};

TEST_F(LeituraCrua, ValorGravadoInvalidoFalhaNaConsulta) {
  struct Caso { const char* campo; const char* valor; } casos[] = {
      {"criado_em", "'ontem'"},            // instante que não é data
      {"criado_em", "'2020-02-30 00:00:00.000000'"},
      {"categoria_pai_id", "'abc'"},       // texto num campo inteiro
      {"ativo", "'sim'"},                  // texto num booleano
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.campo) + " = " + c.valor);
    gravar_categoria(c.campo, c.valor);
    Sessao s = nova_sessao();
    EXPECT_THROW(s.consulta("categorias").todos(), ValorInvalidoError);
  }
}

TEST_F(LeituraCrua, FormasGravadasLidasComoAntes) {
  // Cada forma que o SQLite pode guardar num campo, e o que a linha mostra dela.
  struct Caso { const char* campo; const char* valor; Json esperado; } casos[] = {
      {"nome", "'Pão de queijo ç'", "Pão de queijo ç"},
      {"descricao", "NULL", nullptr},
      {"ativo", "0", false},
      {"ativo", "1.0", true},                     // REAL num booleano
      {"categoria_pai_id", "'7'", 7},             // texto numérico num inteiro
      {"row_version", "5", 5},
      {"criado_em", "'2020-01-01T03:00:00-03:00'", "2020-01-01T06:00:00+00:00"},  // com zona
      {"criado_em", "'2021-05-06 07:08:09.123456'", "2021-05-06T07:08:09.123456"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.campo) + " = " + c.valor);
    gravar_categoria(c.campo, c.valor);
    Sessao s = nova_sessao();
    Registro r = s.consulta("categorias").todos().at(0);
    EXPECT_EQ(registro_json(r)[c.campo], c.esperado);
    // Dar de volta o valor lido não é mudança.
    r.definir(c.campo, r.valor(c.campo));
    EXPECT_FALSE(r.alterado());
  }
}

TEST_F(LeituraCrua, ReferenciasAosValoresLidosContinuamValendo) {
  gravar_categoria("descricao", "'Balas e pirulitos'");
  Sessao s = nova_sessao();
  Registro r = s.consulta("categorias").todos().at(0);
  const Valor& nome = r.valor("nome");
  const Valor& descricao = r.valor("descricao");
  // Converter o resto da linha e mudar outra coluna não mexe no que já foi lido.
  Json tudo = registro_json(r);
  r.definir("cor", "#ff0000");
  s.commit();
  EXPECT_EQ(std::get<std::string>(nome), "Doces");
  EXPECT_EQ(std::get<std::string>(descricao), "Balas e pirulitos");
  EXPECT_EQ(tudo["nome"], "Doces");
  // O valor gravado passa a ser o novo, e o carimbo também é visto como gravado.
  EXPECT_EQ(std::get<std::string>(r.carregado("cor")), "#ff0000");
  EXPECT_EQ(r.inteiro("row_version"), 2);
  EXPECT_FALSE(r.alterado());
  EXPECT_EQ(sqlite(arquivo, "SELECT cor, row_version, pendente_sincronizacao FROM categorias"), "#ff0000|2|1");
}

}  // namespace
