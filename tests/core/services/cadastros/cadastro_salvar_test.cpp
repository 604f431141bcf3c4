// Gravação pelo motor de cadastros: criação com padrões, atualização parcial, filhos
// substituídos, mantidos e removidos, regras da entrada, exclusão e ativo/inativo. As entradas
// de teste usam tabelas reais do catálogo (categorias com os seus produtos como coleção filha).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/database/sessao.hpp"
#include "core/services/cadastros/cadastro_regras.hpp"
#include "core/services/cadastros/cadastro_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

using namespace quelta;
using namespace quelta::cadastro;

namespace {

// Exercises the save, read, delete and activate functions of the registration engine against test
// databases. The entries built here reuse real tables: categories, with or without their products
// as an owned collection, and products as an entry of their own. The argument filhos alone decides
// between the two category forms. Steps mostly open a new session, so what they read is what the
// previous call stored, and the tests never commit because the engine functions do so themselves.
// FILHOS_TESTE must go along with the category entries, as it describes the child collection.
Cadastro categorias(std::vector<std::string> filhos) {
  return Cadastro{
      .chave = "teste_categorias",
      .modelo = "categorias",
      .titulo = "Gerenciar Categorias",
      .singular = "Categoria",
      .campo_rotulo = "nome",
      .campos = {{.nome = "nome", .rotulo = "Nome", .obrigatorio = true},
                 {.nome = "descricao", .rotulo = "Descrição", .tipo = "textarea"},
                 {.nome = "cor", .rotulo = "Cor"},
                 {.nome = "categoria_pai_id", .rotulo = "Categoria pai", .tipo = "referencia",
                  .referencia = "teste_categorias"},
                 {.nome = "ativo", .rotulo = "Ativo", .tipo = "booleano", .padrao = true}},
      .colunas = {"nome", "descricao"},
      .ordenar_por = "nome",
      .filhos = std::move(filhos),
      .campos_busca = {"nome", "descricao"},
      .validar_regras = regras::validar_categorias,
  };
}

// The key joins the entry's chave and the collection name with a dot. Rows are tied to the parent
// by categoria_id, and a row whose descricao is empty is dropped. The integer column origem is
// borrowed to hold the row position, so in this collection it doesn't mean the product's origin.
const MapaFilhos FILHOS_TESTE = {
    {"teste_categorias.produtos",
     Filho{.chave = "teste_categorias.produtos",
           .modelo = "produtos",
           .chave_pai = "categoria_id",
           .campos = {"codigo_barras", "descricao", "unidade", "preco", "estoque", "origem"},
           .campo_posicao = "origem",
           .campo_exigido = "descricao"}}};

// Edits the same table that serves as a child collection above, but directly. It leaves unidade
// and estoque optional although their columns refuse null, and gives origem text options over an
// integer column, so that both conversions are tested.
const Cadastro PRODUTOS{
    .chave = "teste_produtos",
    .modelo = "produtos",
    .titulo = "Produtos",
    .singular = "Produto",
    .campo_rotulo = "descricao",
    .campos = {{.nome = "codigo_barras", .rotulo = "Código de barras", .obrigatorio = true},
               {.nome = "descricao", .rotulo = "Descrição", .obrigatorio = true},
               {.nome = "unidade", .rotulo = "Unidade"},
               {.nome = "preco", .rotulo = "Preço", .tipo = "moeda", .obrigatorio = true},
               {.nome = "estoque", .rotulo = "Estoque", .tipo = "decimal"},
               {.nome = "icms", .rotulo = "ICMS (%)", .tipo = "percentual"},
               {.nome = "categoria_id", .rotulo = "Categoria", .tipo = "referencia",
                .referencia = "teste_categorias"},
               {.nome = "origem", .rotulo = "Origem", .tipo = "select",
                .opcoes = {{"0", "Nacional"}, {"1", "Estrangeira"}}, .padrao = "0"}},
    .colunas = {"codigo_barras", "descricao"},
};

class Salvar : public cadastro_apoio::Banco {
 protected:
  // Both forms work on the same rows. Deleting a category through com_filhos takes its products
  // along, while through sem_filhos those same products block the deletion.
  const Cadastro com_filhos = categorias({"produtos"});
  const Cadastro sem_filhos = categorias({});
};

// Keeps the order in which the engine returns the rows. The at() call throws if the record has no
// produtos collection, so it needs a result obtained with com_filhos.
std::vector<std::string> descricoes(const RegistroCompleto& rc) {
  std::vector<std::string> d;
  for (const auto& f : rc.filhos.at("produtos")) d.push_back(f.texto("descricao"));
  return d;
}

}  // namespace

TEST_F(Salvar, CriacaoComPadroesEAtualizacaoParcial) {
  auto s = empresa();
  RegistroCompleto c = salvar(s, sem_filhos, Json{{"nome", " Bebidas "}, {"descricao", "  "}}, FILHOS_TESTE);
  const int64_t id = c.registro.id();
  EXPECT_GT(id, 0);
  // Text is trimmed before it is stored; a descricao made of blanks ends up empty and becomes
  // null.
  EXPECT_EQ(c.registro.texto("nome"), "Bebidas");
  EXPECT_TRUE(c.registro.booleano("ativo"));  // padrão do campo
  EXPECT_TRUE(c.registro.nulo("descricao"));

  // Só o que vem nos dados muda.
  auto s2 = empresa();
  RegistroCompleto u = salvar(s2, sem_filhos, Json{{"id", id}, {"descricao", "Frias"}}, FILHOS_TESTE);
  EXPECT_EQ(u.registro.texto("nome"), "Bebidas");
  EXPECT_EQ(u.registro.texto("descricao"), "Frias");
  EXPECT_TRUE(u.registro.booleano("ativo"));
  // Atualização com id em texto; null grava null.
  auto s3 = empresa();
  u = salvar(s3, sem_filhos, Json{{"id", std::to_string(id)}, {"descricao", nullptr}}, FILHOS_TESTE);
  EXPECT_TRUE(u.registro.nulo("descricao"));

  // The first case shows that blanks don't satisfy a required field on update, and the second that
  // a missing key doesn't on creation. The value 1.5 is refused instead of being cut to 1, and the
  // colour has 11 characters against a limit of 9.
  struct Caso {
    Json dados;
    const char* mensagem;
  } recusas[] = {
      {Json{{"id", id}, {"nome", "   "}}, "O campo Nome é obrigatório."},
      {Json{{"descricao", "sem nome"}}, "O campo Nome é obrigatório."},
      {Json{{"id", 99999}, {"nome", "X"}}, "Registro não encontrado."},
      {Json{{"id", id}, {"categoria_pai_id", id}}, "Uma categoria não pode ser pai dela mesma."},
      {Json{{"id", id}, {"categoria_pai_id", "1.5"}}, "Categoria pai deve ser um número inteiro."},
      {Json{{"id", id}, {"cor", "#1234567890"}}, "Cor deve ter no máximo 9 caracteres."},
  };
  // A new session per case keeps one refusal from influencing the next.
  for (const auto& r : recusas) {
    auto sr = empresa();
    EXPECT_EQ(MENSAGEM_DE(salvar(sr, sem_filhos, r.dados, FILHOS_TESTE)), r.mensagem) << r.dados.dump();
  }
  auto sf = empresa();
  RegistroCompleto fim = obter(sf, sem_filhos, id, FILHOS_TESTE);
  EXPECT_EQ(fim.registro.texto("nome"), "Bebidas");
  EXPECT_TRUE(fim.registro.nulo("categoria_pai_id"));
  // Creation gives 1 and the two accepted updates give 2 and 3; the refused saves don't count.
  EXPECT_EQ(fim.registro.inteiro("row_version"), 3);
}

TEST_F(Salvar, SoOsCamposDoCadastroSaoEscritos) {
  auto s = empresa();
  RegistroCompleto c = salvar(s, sem_filhos, Json{{"nome", "A"}}, FILHOS_TESTE);
  const std::string uuid = c.registro.texto("uuid");
  auto s2 = empresa();
  // Apart from id, which selects the record, none of these keys is a field of the entry, so they
  // are ignored without an error.
  RegistroCompleto u = salvar(
      s2, sem_filhos,
      Json{{"id", c.registro.id()}, {"uuid", "00000000-0000-0000-0000-000000000000"},
           {"row_version", 99}, {"pendente_sincronizacao", false}, {"senha_hash", "x"},
           {"criado_em", "2000-01-01"}, {"inexistente", 1}},
      FILHOS_TESTE);
  EXPECT_EQ(u.registro.texto("uuid"), uuid);
  // Neither the 99 sent nor an increment shows up: with no field of the entry in the data, the
  // version stays at 1.
  EXPECT_EQ(u.registro.inteiro("row_version"), 1);
  EXPECT_TRUE(u.registro.booleano("pendente_sincronizacao"));
}

TEST_F(Salvar, ArredondamentoPadraoDeVoltaEFaixaDaColuna) {
  auto s = empresa();
  // Each number ends in a 5 just past the scale of its column, to pin down rounding of halves
  // upward: 1.005 becomes 1.01, 2.0005 becomes 2.001 and 17.00005 becomes 17.0001. Rounding halves
  // to even would give 1.00, 2.000 and 17.0000. The price also comes with a decimal comma.
  RegistroCompleto p = salvar(
      s, PRODUTOS,
      Json{{"codigo_barras", "111"}, {"descricao", "Suco"}, {"preco", "1,005"}, {"estoque", "2.0005"},
           {"icms", "17.00005"}, {"origem", "1"}});
  const int64_t id = p.registro.id();
  auto s2 = empresa();
  RegistroCompleto lido = obter(s2, PRODUTOS, id);
  EXPECT_EQ(lido.registro.decimal("preco").texto(), "1.01");
  EXPECT_EQ(lido.registro.decimal("estoque").texto(), "2.001");
  EXPECT_EQ(lido.registro.decimal("icms").texto(), "17.0001");
  EXPECT_EQ(lido.registro.inteiro("origem"), 1);  // select de opções em texto, coluna inteira
  EXPECT_EQ(lido.registro.texto("unidade"), "UN");  // padrão da coluna na criação
  Json pagina = registro_json(PRODUTOS, lido);
  EXPECT_EQ(pagina["origem"], 1);
  // The page receives the price as a JSON number, hence the comparison with floating point
  // tolerance.
  EXPECT_DOUBLE_EQ(pagina["preco"].get<double>(), 1.01);

  // Esvaziar coluna que não aceita nulo devolve o padrão declarado (em vez de erro do banco).
  auto s3 = empresa();
  RegistroCompleto u = salvar(s3, PRODUTOS, Json{{"id", id}, {"unidade", " "}, {"estoque", ""}});
  EXPECT_EQ(u.registro.texto("unidade"), "UN");
  // The default comes back with the three decimal places of the column.
  EXPECT_EQ(u.registro.decimal("estoque").texto(), "0.000");

  // Values that don't fit must be refused with the field's label, before the database sees them.
  // The last one is 2 to the power of 32, which would turn into 0 if cut to 32 bits.
  struct Caso {
    Json dados;
    const char* mensagem;
  } recusas[] = {
      {Json{{"id", id}, {"preco", "99999999999999999"}}, "Preço tem valor numérico inválido."},
      {Json{{"id", id}, {"icms", "1000"}}, "ICMS (%) tem valor numérico inválido."},
      {Json{{"id", id}, {"preco", "nan"}}, "Preço tem valor numérico inválido."},
      {Json{{"id", id}, {"codigo_barras", std::string(21, '7')}},
       "Código de barras deve ter no máximo 20 caracteres."},
      {Json{{"id", id}, {"categoria_id", "4294967296"}}, "Categoria deve ser um número inteiro."},
  };
  for (const auto& r : recusas) {
    auto sr = empresa();
    EXPECT_EQ(MENSAGEM_DE(salvar(sr, PRODUTOS, r.dados)), r.mensagem) << r.dados.dump();
  }
}

TEST_F(Salvar, FilhosSubstituidosMantidosERemovidos) {
  auto s = empresa();
  // The first row leaves unit and position to the defaults, the second has no description, and the
  // third supplies both unit and position.
  Json dados = {{"nome", "Bebidas"},
                {"produtos", Json::array({Json{{"codigo_barras", "901"}, {"descricao", " Suco "}, {"preco", "3,5"}},
                                          Json{{"codigo_barras", "902"}, {"descricao", ""}, {"preco", "1"}},
                                          Json{{"codigo_barras", "903"}, {"descricao", "Água"}, {"preco", "2"},
                                               {"unidade", "CX"}, {"origem", 7}}})}};
  RegistroCompleto c = salvar(s, com_filhos, dados, FILHOS_TESTE);
  const int64_t id = c.registro.id();
  ASSERT_EQ(descricoes(c), (std::vector<std::string>{"Suco", "Água"}));  // sem descrição: descartada
  const auto& f = c.filhos.at("produtos");
  EXPECT_EQ(f[0].texto("unidade"), "UN");                      // padrão da coluna
  EXPECT_EQ(f[0].decimal("preco").texto(), "3.50");            // vírgula vira ponto
  // Without a given position the row takes its index, 0 for the first; the third row keeps its own
  // 7.
  EXPECT_EQ(f[0].inteiro("origem"), 0);                        // posição da linha
  EXPECT_EQ(f[1].inteiro("origem"), 7);                        // posição dada
  Json pagina = registro_json(com_filhos, c, FILHOS_TESTE);
  ASSERT_EQ(pagina["produtos"].size(), 2u);
  // Child rows go to the page without their id, which fits a collection that is replaced as a
  // whole and not matched row by row.
  EXPECT_FALSE(pagina["produtos"][0].contains("id"));
  EXPECT_EQ(pagina["produtos"][1]["descricao"], "Água");

  // Sem a chave da coleção, os filhos ficam.
  auto s2 = empresa();
  EXPECT_EQ(descricoes(salvar(s2, com_filhos, Json{{"id", id}, {"nome", "Bebidas 2"}}, FILHOS_TESTE)),
            (std::vector<std::string>{"Suco", "Água"}));
  // Uma linha ruim não grava nada: nem o nome nem a troca dos filhos.
  auto s3 = empresa();
  Json ruim = {{"id", id}, {"nome", "Outro"},
               {"produtos", Json::array({Json{{"codigo_barras", "904"}, {"descricao", "X"}, {"preco", "abc"}}})}};
  // Just the refusal matters here, so any non-empty message will do.
  EXPECT_NE(MENSAGEM_DE(salvar(s3, com_filhos, ruim, FILHOS_TESTE)), "");
  auto s4 = empresa();
  // The name must be the one from the previous accepted save, which shows that the parent is not
  // written ahead of the check on its children.
  RegistroCompleto lido = obter(s4, com_filhos, id, FILHOS_TESTE);
  EXPECT_EQ(lido.registro.texto("nome"), "Bebidas 2");
  EXPECT_EQ(descricoes(lido), (std::vector<std::string>{"Suco", "Água"}));
  // Lista nova substitui; lista vazia remove todos.
  auto s5 = empresa();
  Json troca = {{"id", id},
                {"produtos", Json::array({Json{{"codigo_barras", "905"}, {"descricao", "Chá"}, {"preco", "1"}}})}};
  EXPECT_EQ(descricoes(salvar(s5, com_filhos, troca, FILHOS_TESTE)), (std::vector<std::string>{"Chá"}));
  auto s6 = empresa();
  // An empty array is an instruction to remove, unlike the missing key tested above, which keeps
  // the rows.
  EXPECT_TRUE(descricoes(salvar(s6, com_filhos, Json{{"id", id}, {"produtos", Json::array()}}, FILHOS_TESTE)).empty());
  auto s7 = empresa();
  // Asks the table directly, so the result doesn't depend on how the engine fills the collection.
  EXPECT_EQ(s7.consulta("produtos").onde("categoria_id", "=", id).contar(), 0);
}

TEST_F(Salvar, ExclusaoRecusadaQuandoReferenciadaEFilhosSaemJunto) {
  auto s = empresa();
  // Builds a chain in which the product points to filha and filha points to pai, so each category
  // has exactly one reference holding it.
  const int64_t pai = salvar(s, sem_filhos, Json{{"nome", "Pai"}}, FILHOS_TESTE).registro.id();
  auto s1 = empresa();
  const int64_t filha =
      salvar(s1, sem_filhos, Json{{"nome", "Filha"}, {"categoria_pai_id", pai}}, FILHOS_TESTE).registro.id();
  auto s2 = empresa();
  salvar(s2, PRODUTOS, Json{{"codigo_barras", "777"}, {"descricao", "Leite"}, {"preco", "5"}, {"categoria_id", filha}});

  // A categoria filha aponta para a pai; o produto aponta para a filha.
  // (O nome mostrado é o título do cadastro da tabela, quando há um; senão o nome da tabela.)
  auto s3 = empresa();
  const std::string m1 = MENSAGEM_DE(excluir(s3, sem_filhos, pai, FILHOS_TESTE));
  // Calling rfind with position 0 tests for a prefix.
  EXPECT_EQ(m1.rfind("Não é possível excluir: este registro é usado em ", 0), 0u) << m1;
  // The first letter is left out so that both the title, with a capital, and the table name, in
  // lower case, match.
  EXPECT_NE(m1.find("ategorias (1 registro)."), std::string::npos) << m1;
  auto s4 = empresa();
  const std::string m2 = MENSAGEM_DE(excluir(s4, sem_filhos, filha, FILHOS_TESTE));
  EXPECT_NE(m2.find("usado em "), std::string::npos) << m2;
  EXPECT_NE(m2.find("rodutos (1 registro)."), std::string::npos) << m2;
  // Quando os produtos são filhos possuídos da entrada, saem junto com ela.
  auto s5 = empresa();
  // The same category that was refused just now can be deleted, because its product now counts as
  // owned and not as an outside reference.
  excluir(s5, com_filhos, filha, FILHOS_TESTE);
  auto s6 = empresa();
  EXPECT_EQ(s6.consulta("produtos").onde("codigo_barras", "=", "777").contar(), 0);
  EXPECT_EQ(MENSAGEM_DE(obter(s6, sem_filhos, filha, FILHOS_TESTE)), "Registro não encontrado.");
  auto s7 = empresa();
  // Pai can go only after filha, the one record that pointed to it, is gone.
  excluir(s7, sem_filhos, pai, FILHOS_TESTE);
  auto s8 = empresa();
  EXPECT_EQ(s8.consulta("categorias").contar(), 0);
}

TEST_F(Salvar, AtivoInativo) {
  auto s = empresa();
  // Passing a key instead of a Cadastro makes the engine take the entry from the real catalogue.
  const int64_t id = salvar(s, "grupos_permissao", Json{{"nome", "Caixa"}}).registro.id();
  auto s2 = empresa();
  EXPECT_FALSE(definir_ativo(s2, "grupos_permissao", id, false).registro.booleano("ativo"));
  auto s3 = empresa();
  EXPECT_EQ(listar(s3, "grupos_permissao", "", false).size(), 0u);
  EXPECT_EQ(listar(s3, "grupos_permissao", "", true).size(), 1u);
  // An entry without an ativo field, which is what makes the change of status inapplicable.
  const Cadastro sem_ativo{.chave = "vinculos", .modelo = "permissoes_usuario_empresa", .titulo = "V",
                           .singular = "V", .campo_rotulo = "usuario_id",
                           .campos = {{.nome = "usuario_id", .rotulo = "Usuário", .tipo = "inteiro",
                                       .obrigatorio = true}},
                           .colunas = {"usuario_id"}};
  auto s4 = empresa();
  const int64_t v = salvar(s4, sem_ativo, Json{{"usuario_id", 5}}).registro.id();
  auto s5 = empresa();
  EXPECT_EQ(MENSAGEM_DE(definir_ativo(s5, sem_ativo, v, false)), "Este cadastro não possui status ativo/inativo.");
  // The entry has no status either, yet the message is about the record: its existence is checked
  // first.
  EXPECT_EQ(MENSAGEM_DE(definir_ativo(s5, sem_ativo, 999, false)), "Registro não encontrado.");
  EXPECT_EQ(MENSAGEM_DE(obter_cadastro("nada")), "Cadastro desconhecido: nada");
}

TEST_F(Salvar, UsuariosNoBancoDaInstalacao) {
  auto g = instalacao();
  struct Caso {
    Json dados;
    const char* mensagem;
  } recusas[] = {
      {Json{{"nome", "Ana"}, {"login", "ana"}}, "Informe a senha do novo usuário."},
      {Json{{"nome", "Ana"}, {"login", "ana"}, {"senha", " 123 "}}, "A senha deve ter ao menos 4 caracteres."},
      {Json{{"nome", "Ana"}, {"login", "  "}, {"senha", "1234"}}, "O campo Login é obrigatório."},
  };
  // The same session serves the refusals and the valid save that follows, so a refusal must leave
  // it usable. The password " 123 " is measured after trimming, with 3 characters.
  for (const auto& r : recusas) EXPECT_EQ(MENSAGEM_DE(salvar(g, "usuarios", r.dados)), r.mensagem);

  // The login is trimmed and put in lower case. The senha_hash sent along must be ignored, since
  // the hash is derived from senha.
  RegistroCompleto ana = salvar(g, "usuarios", Json{{"nome", "Ana"}, {"login", "  ANA "}, {"senha", "abcd"},
                                                    {"senha_hash", "falso"}});
  EXPECT_EQ(ana.registro.texto("login"), "ana");
  const std::string hash = ana.registro.texto("senha_hash");
  // The prefix records the algorithm and the iteration count, so changing either one breaks this
  // check.
  EXPECT_EQ(hash.rfind("pbkdf2_sha256$200000$", 0), 0u);
  EXPECT_TRUE(ana.registro.booleano("primeiro_acesso"));

  // Login repetido de outro usuário: a mensagem, e nada gravado (nem erro do índice único).
  auto g2 = instalacao();
  // The comparison uses the normalized login, so "Ana" collides with the stored "ana".
  EXPECT_EQ(MENSAGEM_DE(salvar(g2, "usuarios", Json{{"nome", "Outra"}, {"login", "Ana"}, {"senha", "abcd"}})),
            "O login 'ana' já está em uso.");
  auto g3 = instalacao();
  const int64_t bia = salvar(g3, "usuarios", Json{{"nome", "Bia"}, {"login", "bia"}, {"senha", "abcd"}}).registro.id();
  auto g4 = instalacao();
  // The same check applies to an update, where the record being saved already exists.
  EXPECT_EQ(MENSAGEM_DE(salvar(g4, "usuarios", Json{{"id", bia}, {"login", "ANA"}})), "O login 'ana' já está em uso.");
  // O próprio registro não é duplicata dele mesmo; sem senha o hash fica.
  auto g5 = instalacao();
  RegistroCompleto u = salvar(g5, "usuarios", Json{{"id", ana.registro.id()}, {"login", "ana"}, {"senha", ""}});
  EXPECT_EQ(u.registro.texto("senha_hash"), hash);
  auto g6 = instalacao();
  // Ana and Bia; the refused "Outra" left no row, and Bia kept her login.
  EXPECT_EQ(g6.consulta("usuarios").contar(), 2);
  EXPECT_EQ(g6.obter("usuarios", bia)->texto("login"), "bia");

  // Para a página: a senha (virtual) sempre vazia, o hash nunca.
  Json pagina = registro_json(obter_cadastro("usuarios"), u);
  EXPECT_TRUE(pagina["senha"].is_null());
  EXPECT_FALSE(pagina.contains("senha_hash"));
  EXPECT_EQ(pagina["login"], "ana");
}

TEST_F(Salvar, SenhaDeCadastroNaoVoltaEVaziaMantem) {
  // A field of type senha backed by a real column, unlike the virtual one of the users.
  const Cadastro pix{.chave = "teste_pix", .modelo = "configuracoes_pix", .titulo = "PIX", .singular = "PIX",
                     .campo_rotulo = "chave_pix",
                     .campos = {{.nome = "chave_pix", .rotulo = "Chave"},
                                {.nome = "client_secret", .rotulo = "Segredo", .tipo = "senha"}},
                     .colunas = {"chave_pix"}};
  auto s = empresa();
  RegistroCompleto c = salvar(s, pix, Json{{"chave_pix", "a@b"}, {"client_secret", "xyz"}});
  EXPECT_TRUE(registro_json(pix, c)["client_secret"].is_null());
  // The record still holds the value as given; it is registro_json that withholds it from the
  // page.
  EXPECT_EQ(c.registro.texto("client_secret"), "xyz");
  auto s2 = empresa();
  // For this type an empty value means keep, whereas in an ordinary field it clears the column.
  // The page gets no password back, so a form saved untouched would otherwise erase it.
  RegistroCompleto u = salvar(s2, pix, Json{{"id", c.registro.id()}, {"chave_pix", "c@d"}, {"client_secret", ""}});
  EXPECT_EQ(u.registro.texto("client_secret"), "xyz");
  EXPECT_EQ(u.registro.texto("chave_pix"), "c@d");
  auto s3 = empresa();
  u = salvar(s3, pix, Json{{"id", c.registro.id()}, {"client_secret", "novo"}});
  // A value that isn't empty replaces the stored one.
  EXPECT_EQ(u.registro.texto("client_secret"), "novo");
}
