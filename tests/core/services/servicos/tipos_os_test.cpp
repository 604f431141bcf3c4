// O catálogo embutido de tipos de OS e a semeadura dele em cada banco de empresa.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "core/comum/uuid.hpp"
#include "core/services/servicos/os_tipos_catalogo.hpp"
#include "tests/core/services/servicos/servicos_apoio.hpp"

using namespace quelta;
namespace ts = quelta::tipo_os_service;
using servicos::CATALOGO_TIPOS_OS;

// Checks the catalogue in memory first, then what seeding makes of it in a company database. The
// first test walks the types and their fields, testing each entry and adding up totals that are
// pinned at the end, so a change to the catalogue must also change these numbers. The fixture
// tests start from a database already seeded in SetUp, alter it by SQL or through the services,
// and seed again to see what is created, corrected or left alone.
TEST(CatalogoTiposOs, ContagensEConsistencia) {
  std::map<std::string, int> categorias, tipos_de_campo, documentos;
  int com_etapas = 0, campos = 0, obrigatorios = 0, agendados = 0, condicionais = 0;
  std::set<std::string> chaves;
  for (const auto& t : CATALOGO_TIPOS_OS) {
    SCOPED_TRACE(std::string(t.chave));
    EXPECT_TRUE(chaves.insert(std::string(t.chave)).second);
    ++categorias[std::string(t.categoria)];
    ++documentos[std::string(t.documentos_fiscais)];
    // size() counts bytes, not letters: in UTF-8 an accented letter takes two, so a Portuguese
    // text reaches 300 before it has 300 characters.
    EXPECT_LE(t.descricao.size(), 300u);
    EXPECT_FALSE(t.descricao.empty());
    if (!t.etapas.empty()) ++com_etapas;
    const auto etapas = ts::separar(t.etapas);
    // The search compares whole steps after the split, so a longer step name that merely contains
    // the word would not count.
    if (std::find(etapas.begin(), etapas.end(), "Agendado") != etapas.end()) ++agendados;
    // The map is new for each type: a field name must be unique inside its type but may repeat in
    // another.
    std::map<std::string, const servicos::CampoCatalogo*> por_nome;
    for (const auto& c : t.campos) {
      EXPECT_TRUE(por_nome.emplace(std::string(c.nome), &c).second) << c.nome;
      ++campos;
      ++tipos_de_campo[std::string(c.tipo_campo)];
      obrigatorios += c.obrigatorio;
      // Uma escolha sem opções não teria o que escolher; fora de "selecao" não há opções.
      EXPECT_EQ(c.tipo_campo == "selecao", !c.opcoes.empty()) << c.nome;
      if (!c.campo_condicional.empty()) {
        ++condicionais;
        // The map is still being filled, so the controlling field is found only if it was declared
        // before the field that depends on it. The assert on the next line stops the test before a
        // missing entry is dereferenced.
        auto it = por_nome.find(std::string(c.campo_condicional));
        ASSERT_NE(it, por_nome.end()) << c.nome;
        const auto opcoes = ts::separar(it->second->opcoes);
        // The condition must name an option that can really be chosen, or the field would never
        // apply. In funilaria_pintura, for example, "Colisão" has to be among the options of
        // tipo_dano.
        EXPECT_NE(std::find(opcoes.begin(), opcoes.end(), std::string(c.valor_condicional)), opcoes.end());
      }
    }
  }
  EXPECT_EQ(CATALOGO_TIPOS_OS.size(), 50u);
  EXPECT_EQ(categorias, (std::map<std::string, int>{{"Manutenção e reparo de bens", 15},
                                                     {"Automotivo", 9},
                                                     {"Manutenção predial e reparos", 7},
                                                     {"Beleza, estética e bem-estar", 6},
                                                     {"Administrativo e profissional", 5},
                                                     {"Tecnologia", 4},
                                                     {"Gráfica, foto e reprografia", 4}}));
  EXPECT_EQ(com_etapas, 32);
  EXPECT_EQ(agendados, 7);
  EXPECT_EQ(documentos, (std::map<std::string, int>{{"NFSe,NFe,NFCe", 30}, {"NFSe", 19}, {"NFSe,NFe", 1}}));
  EXPECT_EQ(campos, 196);
  EXPECT_EQ(obrigatorios, 86);
  // The five counts add up to the 196 fields above (104 + 43 + 29 + 15 + 5), so a field of a new
  // kind would show up here as an extra key.
  EXPECT_EQ(tipos_de_campo,
            (std::map<std::string, int>{{"texto", 104}, {"selecao", 43}, {"numero", 29}, {"sim_nao", 15}, {"data", 5}}));
  EXPECT_EQ(condicionais, 2);
}

class SemeaduraTiposOs : public servicos_apoio::Servicos {};

TEST_F(SemeaduraTiposOs, BancoNovoTemOs50DesligadosComUuidDaChave) {
  EXPECT_EQ(sql("SELECT count(*), sum(ativo) FROM tipos_ordem_servico"), "50|0");
  EXPECT_EQ(sql("SELECT count(*) FROM campos_tipo_ordem_servico"), "196");
  // Todo terminal deriva o mesmo uuid: o tipo e o campo semeados casam na sincronização.
  EXPECT_EQ(sql("SELECT uuid FROM tipos_ordem_servico WHERE chave = 'eletricista'"), ts::uuid_do_tipo("eletricista"));
  EXPECT_EQ(sql("SELECT c.uuid FROM campos_tipo_ordem_servico c JOIN tipos_ordem_servico t ON t.id = c.tipo_id "
                "WHERE t.chave = 'eletricista' AND c.nome = 'ambiente'"),
            ts::uuid_do_campo("eletricista", "ambiente"));
  // A v5 uuid is a hash of namespace and name, with no random part. Changing this text would give
  // another namespace, and uuids derived from it would no longer match those already stored.
  EXPECT_EQ(ts::espaco_uuid_tipos_os(), uuid_v5(UUID_NAMESPACE_DNS, "tipos-os.quelta"));
  // The field uuid takes the type key as well as the field name, so fields of the same name in two
  // types stay distinct.
  EXPECT_EQ(sql("SELECT count(DISTINCT uuid) FROM campos_tipo_ordem_servico"), "196");
  EXPECT_EQ(sql("SELECT etapas || '|' || documentos_fiscais || '|' || cnae_sugerido FROM tipos_ordem_servico "
                "WHERE chave = 'funilaria_pintura'"),
            "Recebido,Orçamento,Aguardando peça,Em pintura,Finalizado|NFSe,NFe,NFCe|4520-0/03");
  // Seven fields, numbered from 0 without gaps. The inner ORDER BY fixes the sequence that
  // group_concat joins.
  EXPECT_EQ(sql("SELECT group_concat(ordem) FROM (SELECT ordem FROM campos_tipo_ordem_servico WHERE tipo_id = " +
                std::to_string(tipo("celulares_tablets")) + " ORDER BY ordem)"),
            "0,1,2,3,4,5,6");
}

TEST_F(SemeaduraTiposOs, SegundaVezNaoMudaNada) {
  // SetUp has already seeded once, so this picture is the state before the second run. Including
  // alterado_em also catches a rewrite that stores the same values again.
  const std::string antes = sql("SELECT group_concat(alterado_em || uuid) FROM tipos_ordem_servico") +
                            sql("SELECT group_concat(alterado_em) FROM campos_tipo_ordem_servico");
  auto s = empresa();
  EXPECT_EQ(ts::semear_tipos_os(s), 0);
  // Even with nothing to create, the seeder must hand the session back with no transaction open.
  EXPECT_FALSE(s.em_transacao());
  EXPECT_EQ(sql("SELECT group_concat(alterado_em || uuid) FROM tipos_ordem_servico") +
                sql("SELECT group_concat(alterado_em) FROM campos_tipo_ordem_servico"),
            antes);
}

TEST_F(SemeaduraTiposOs, AcertaCamposEPreservaEscolhasDaEmpresa) {
  const std::string funilaria = std::to_string(tipo("funilaria_pintura"));
  // For chaveiro the fields go before the type, because their DELETE finds tipo_id through the
  // type's row. The company's own field vistoria gets ordem 9, which later decides where the
  // missing catalogue field lands.
  sql("UPDATE tipos_ordem_servico SET nome = 'Funilaria do Zé', ativo = 1, etapas = NULL, categoria = 'Minha' "
      "WHERE id = " + funilaria + ";"
      "UPDATE campos_tipo_ordem_servico SET rotulo = 'Placa do carro', opcoes = 'X', obrigatorio = 0 "
      "WHERE tipo_id = " + funilaria + " AND nome = 'placa';"
      "DELETE FROM campos_tipo_ordem_servico WHERE tipo_id = " + funilaria + " AND nome = 'cor_codigo_tinta';"
      "INSERT INTO campos_tipo_ordem_servico (uuid, criado_em, alterado_em, tipo_id, nome, rotulo, ordem) "
      "VALUES ('meu', '2026-01-01 00:00:00.000000', '2026-01-01 00:00:00.000000', " + funilaria + ", 'vistoria', 'Vistoria', 9);"
      "DELETE FROM campos_tipo_ordem_servico WHERE tipo_id = (SELECT id FROM tipos_ordem_servico WHERE chave = 'chaveiro');"
      "DELETE FROM tipos_ordem_servico WHERE chave = 'chaveiro';");
  auto s = empresa();
  EXPECT_EQ(ts::semear_tipos_os(s), 1);  // o chaveiro apagado à mão volta, desligado
  // Name, switch and category stay as the company set them, while the erased steps are filled in
  // again. Had etapas stayed NULL, the whole concatenation would be NULL and the comparison would
  // fail.
  EXPECT_EQ(sql("SELECT nome || '|' || ativo || '|' || categoria || '|' || etapas FROM tipos_ordem_servico WHERE id = " + funilaria),
            "Funilaria do Zé|1|Minha|Recebido,Orçamento,Aguardando peça,Em pintura,Finalizado");
  EXPECT_EQ(sql("SELECT rotulo || '|' || ifnull(opcoes, '-') || '|' || obrigatorio FROM campos_tipo_ordem_servico "
                "WHERE tipo_id = " + funilaria + " AND nome = 'placa'"),
            "Placa|-|1");
  // O campo que faltava entra depois do maior número de ordem gravado; o campo da empresa fica.
  EXPECT_EQ(sql("SELECT ordem FROM campos_tipo_ordem_servico WHERE tipo_id = " + funilaria + " AND nome = 'cor_codigo_tinta'"), "10");
  // Six catalogue fields, counting the one put back at 9 + 1 = 10, plus vistoria.
  EXPECT_EQ(sql("SELECT count(*) FROM campos_tipo_ordem_servico WHERE tipo_id = " + funilaria), "7");
  EXPECT_EQ(sql("SELECT ativo || '|' || uuid FROM tipos_ordem_servico WHERE chave = 'chaveiro'"),
            "0|" + ts::uuid_do_tipo("chaveiro"));
  EXPECT_EQ(ts::semear_tipos_os(s), 0);
}

TEST_F(SemeaduraTiposOs, DuasSemeadurasAoMesmoTempoCriamUmaVez) {
  // SetUp left the tables full, so they are emptied for both threads to find all the work still to
  // do.
  sql("DELETE FROM campos_tipo_ordem_servico; DELETE FROM tipos_ordem_servico;");
  std::atomic<int> criados{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&] {
      // Each thread opens its own session, so the two seedings meet only in the database.
      auto s = empresa();
      criados += ts::semear_tipos_os(s);
    });
  for (auto& t : threads) t.join();
  // The sum must be 50 whichever thread gets there first; 100 would mean that both counted the
  // same types as created.
  EXPECT_EQ(criados.load(), 50);
  EXPECT_EQ(sql("SELECT count(*) FROM tipos_ordem_servico"), "50");
  EXPECT_EQ(sql("SELECT count(*) FROM campos_tipo_ordem_servico"), "196");
}

TEST_F(SemeaduraTiposOs, ListaCamposAlternanciaECadastro) {
  auto s = empresa();
  const auto tipos = ts::listar_tipos(s);
  // The list includes types that are switched off, which here is all of them, unlike the reference
  // options further down.
  ASSERT_EQ(tipos.size(), 50u);
  EXPECT_EQ(tipos.front().texto("categoria"), "Administrativo e profissional");
  EXPECT_EQ(tipos.front().texto("nome"), "Consultoria empresarial");

  const auto campos = ts::campos_do_tipo(s, tipo("funilaria_pintura"));
  ASSERT_EQ(campos.size(), 6u);
  EXPECT_EQ(campos.back().texto("campo_condicional"), "tipo_dano");
  EXPECT_EQ(campos.back().texto("valor_condicional"), "Colisão");
  EXPECT_TRUE(ts::campos_do_tipo(s, 9999).empty());

  // An id with no row gives false instead of an error.
  EXPECT_FALSE(ts::alternar_ativo(s, 9999, true));
  ASSERT_TRUE(ts::alternar_ativo(s, tipo("eletricista"), true));
  // A referência da ordem oferece só os tipos ligados.
  EXPECT_EQ(cadastro::opcoes_referencia(s, "tipos_ordem_servico").dump(),
            Json::array({{{"id", tipo("eletricista")}, {"rotulo", "Eletricista"}}}).dump());

  EXPECT_EQ(MENSAGEM_DE(cadastro::excluir(s, "tipos_ordem_servico", tipo("eletricista"))),
            "Tipos de OS não podem ser excluídos: desative o tipo para tirá-lo das novas ordens.");
  EXPECT_EQ(MENSAGEM_DE(cadastro::salvar(s, "tipos_ordem_servico", Json{{"nome", "Meu tipo"}, {"categoria", "X"}})),
            "Os tipos de OS vêm do catálogo do sistema: ligue na Central de Módulos o tipo que a empresa atende.");
  // Neither the refused deletion nor the refused creation changed the table. The save that follows
  // is accepted because it carries the id of an existing type.
  EXPECT_EQ(sql("SELECT count(*) FROM tipos_ordem_servico"), "50");
  // Renomear pelo cadastro vale (e a semeadura não desfaz).
  cadastro::salvar(s, "tipos_ordem_servico", Json{{"id", tipo("eletricista")}, {"nome", "Elétrica residencial"}});
  EXPECT_EQ(ts::semear_tipos_os(s), 0);
  EXPECT_EQ(sql("SELECT nome FROM tipos_ordem_servico WHERE chave = 'eletricista'"), "Elétrica residencial");
}
