// O envio à impressora pela biblioteca simulada cuja porta é um arquivo: o arquivo de
// configuração que a biblioteca recebe, o texto que chega à porta, o diário de chamadas com
// Ativar, Imprimir e Desativar também quando a impressão falha, e as respostas de imprimir venda
// e pedido, que nunca lançam.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/acbr/ini.hpp"
#include "core/database/sessao.hpp"
#include "core/services/impressao/impressao_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

using namespace quelta;
namespace is = quelta::impressao_service;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the \r\n pairs and the NUL byte that the paper assertions compare. A path that
// can't be opened yields an empty string, not an error.
std::string ler(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

// As funções do diário, na ordem, sem os argumentos.
std::vector<std::string> chamadas(const fs::path& diario) {
  // A missing diary gives an empty list, because ler returns "" for it.
  std::vector<std::string> r;
  std::istringstream in(ler(diario));
  // A line without a tab is kept whole: find returns npos, and substr(0, npos) takes everything.
  for (std::string l; std::getline(in, l);) r.push_back(l.substr(0, l.find('\t')));
  return r;
}

// Points the printing library at files under raiz: it reads the scenario, appends its calls to the
// diary and writes the paper to the port. The tests then compare those files with the answers of
// the service.
class Impressao : public cadastro_apoio::Banco {
 protected:
  void SetUp() override {
    // The base set-up comes first, since the paths exported below build on raiz, which the base
    // class supplies.
    cadastro_apoio::Banco::SetUp();
    // The final 1 overwrites a value already in the environment, so the test doesn't pick up a
    // library configured on the machine. setenv copies the text, so the temporary behind c_str()
    // may die afterwards.
    setenv("QUELTA_ACBR_DIR", (fs::path(QUELTA_BUILD) / "lib" / "acbr").c_str(), 1);
    setenv("QUELTA_ACBR_DIARIO", diario().c_str(), 1);
    setenv("QUELTA_ACBR_CENARIO", cenario().c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process; a value left here would reach the next tests
    // run by the same binary.
    unsetenv("QUELTA_ACBR_DIR");
    unsetenv("QUELTA_ACBR_DIARIO");
    unsetenv("QUELTA_ACBR_CENARIO");
    cadastro_apoio::Banco::TearDown();
  }
  fs::path diario() const { return raiz / "diario.txt"; }
  fs::path cenario() const { return raiz / "cenario.ini"; }
  fs::path porta() const { return raiz / "impressora.txt"; }

  // Rewrites all of its fields on each call, so a second call in the same test also resets the
  // omitted ones to the defaults of the signature. copias is fixed at 2, which is where the two
  // copies of the receipt test come from.
  void configurar(std::string porta_texto, bool ativo = true, int colunas = 32, int modelo = 1, bool gaveta = false) {
    auto s = empresa();
    auto existente = is::configuracao(s);
    // Reuses the saved row when there is one, so repeated calls change a single configuration
    // instead of piling up rows.
    database::Registro c = existente ? *existente : s.novo("configuracoes_impressora");
    c.definir("ativo", Valor(ativo));
    c.definir("porta", Valor(std::move(porta_texto)));
    c.definir("colunas", Valor(int64_t{colunas}));
    c.definir("modelo", Valor(int64_t{modelo}));
    c.definir("abrir_gaveta", Valor(gaveta));
    c.definir("copias", Valor(int64_t{2}));
    c.definir("linhas_pular_no_fim", Valor(int64_t{0}));
    c.definir("rodape", Valor(std::string("Volte sempre")));
    // Without the commit, the sessions that the tests open next would not see the new values.
    s.commit();
  }
  // Uma venda como o ponto de venda grava, com dois itens e o consumidor cadastrado.
  int64_t gravar_venda() {
    // The rows refer to each other by id 1, so the tables must be empty when this runs. The
    // amounts agree: 3 x 10 = 30, and 1.5 x 2.5 - 0.25 = 3.5, giving the subtotal 33.5 and, less
    // 0.5, the total 33. Both items carry the same promotion on purpose, for the check that it is
    // printed once.
    sql("INSERT INTO pessoas (uuid, criado_em, alterado_em, nome_razao_social, e_cliente, cliente_desde) VALUES "
        "('p1', '2026-12-20 10:00:00.000000', '2026-12-20 10:00:00.000000', 'Zazid Ferreira', 1, "
        "'2026-12-20 10:00:00.000000');"
        "INSERT INTO produtos (uuid, criado_em, alterado_em, codigo_barras, descricao, preco) VALUES "
        "('pr1', '2026-12-20 10:00:00.000000', '2026-12-20 10:00:00.000000', '7891', 'Pão', 1);"
        "INSERT INTO caixa_sessoes (uuid, criado_em, alterado_em, operador_nome, data_abertura) VALUES "
        "('c1', '2026-12-20 08:00:00.000000', '2026-12-20 08:00:00.000000', 'Bia Caixa', '2026-12-20 08:00:00.000000');"
        "INSERT INTO vendas (uuid, criado_em, alterado_em, numero, data, sub_total, desconto, total, forma_pagamento, "
        "cliente_id, tipo, pontos_gerados, caixa_sessao_id) VALUES ('v1', '2026-12-20 13:00:00.000000', "
        "'2026-12-20 13:00:00.000000', 57, '2026-12-20 13:00:00.000000', 33.5, 0.5, 33, 'Pix', 1, 'Troca', 3, 1);"
        "INSERT INTO venda_itens (uuid, criado_em, alterado_em, venda_id, produto_id, descricao, quantidade, preco_unitario, "
        "desconto, total, promocao_descricao) VALUES "
        "('i1', '2026-12-20 13:00:00.000000', '2026-12-20 13:00:00.000000', 1, 1, 'Pão francês', 3, 10, 0, 30, 'Leve 3'),"
        "('i2', '2026-12-20 13:00:00.000000', '2026-12-20 13:00:00.000000', 1, 1, 'Café', 1.5, 2.5, 0.25, 3.5, 'Leve 3');");
    return 1;
  }
  // Works on the database file itself, outside whatever session the test holds open.
  std::string sql(const std::string& comando) { return sqlite(pasta() / "quelta_pdv.db", comando); }
};

}  // namespace

TEST_F(Impressao, CupomDaVendaChegaAPortaComAsViasEOArquivoDeConfiguracao) {
  // Differs from the defaults in the model, 0, and in the drawer, which adds a call to the diary
  // and bytes at the end of the paper.
  configurar(porta().string(), true, 32, 0, true);
  gravar_venda();
  auto s = empresa();
  Json r = is::imprimir_venda(s, 1);
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["numero"], 57);
  EXPECT_EQ(r["porta"], porta().string());
  EXPECT_EQ(r["copias"], 2);

  // O papel: as tags traduzidas pela biblioteca, duas vias e o comando da gaveta no fim.
  const std::string papel = ler(porta());
  // Cuts out the first copy: 26 is the length of the closing phrase. If the phrase were missing,
  // npos + 26 would wrap round to 25 and leave just a short prefix, so the searches below would
  // fail.
  const std::string via = papel.substr(0, papel.find("Obrigado pela preferencia!") + 26);
  EXPECT_NE(via.find("COMPROVANTE DE TROCA"), std::string::npos);
  EXPECT_NE(via.find("Troca 57"), std::string::npos);
  EXPECT_NE(via.find("Cliente: Zazid Ferreira"), std::string::npos);
  EXPECT_NE(via.find("Operador: Bia Caixa"), std::string::npos) << "o operador é o da sessão de caixa da venda";
  EXPECT_NE(via.find(std::string(32, '-')), std::string::npos);
  // Both lines fill the 32 columns: 4 spaces, 12 characters of "1,500 x 2,50", 12 spaces and
  // "3,50". Quantities take three decimals and money two, with a comma.
  EXPECT_NE(via.find("\r\n    1,500 x 2,50            3,50\r\n    desconto               -0,25\r\n"), std::string::npos) << via;
  EXPECT_NE(via.find("* Leve 3\r\nPontos nesta compra            3\r\n"), std::string::npos) << "promoção repetida sai uma vez";
  // A tag left in the paper would mean that the library received the text but did not translate
  // it.
  EXPECT_EQ(papel.find("<n>"), std::string::npos);
  size_t vias = 0;
  for (size_t p = papel.find("CUPOM NAO FISCAL"); p != std::string::npos; p = papel.find("CUPOM NAO FISCAL", p + 1)) ++vias;
  // This sale is an exchange, so its copies carry this title. The ordinary title is added to the
  // same count, so an extra copy under either heading breaks the total of two.
  for (size_t p = papel.find("COMPROVANTE DE TROCA"); p != std::string::npos; p = papel.find("COMPROVANTE DE TROCA", p + 1)) ++vias;
  EXPECT_EQ(vias, 2u) << "duas vias";
  // The explicit length 5 is needed because the literal contains a NUL, where a plain conversion
  // would stop. With fewer than 5 bytes of paper the subtraction wraps and substr throws.
  EXPECT_EQ(papel.substr(papel.size() - 5), std::string("\x1Bp\x00\x19\xFA", 5));

  const std::string ini = ler(is::arquivo_configuracao());
  EXPECT_EQ(acbr::ler_valor_ini(ini, "PosPrinter", "Modelo"), "0");
  EXPECT_EQ(acbr::ler_valor_ini(ini, "PosPrinter", "LinhasEntreCupons"), "0");
  EXPECT_EQ(acbr::ler_valor_ini(ini, "PosPrinter", "Colunas"), "32");
  EXPECT_EQ(acbr::ler_valor_ini(ini, "Principal", "LogPath"), is::arquivo_configuracao().parent_path().string());
  // The two copies travel in a single POS_Imprimir, and the drawer opens while the port is still
  // active. The extra parentheses keep the macro from splitting the list at its commas.
  EXPECT_EQ((std::vector<std::string>{"POS_Inicializar", "POS_Ativar", "POS_Imprimir", "POS_AbrirGaveta",
                                      "POS_Desativar", "POS_Finalizar"}),
            chamadas(diario()));
}

// Cada falha vira a frase do operador, e Desativar segue Ativar mesmo quando Ativar ou Imprimir
// falham: a porta não fica presa pela biblioteca.
TEST_F(Impressao, FalhasDaImpressoraViramAvisoEDesativarSempreSegueAtivar) {
  // cenario is the text handed to the simulated library; empty means that no failure is forced.
  // chamadas is the exact diary expected for the case.
  struct Caso {
    const char* nome;
    std::string porta;
    std::string cenario;
    std::string erro;
    std::vector<std::string> chamadas;
  };
  // The parent folders are never created, so opening this port fails by itself, without a
  // scenario, and the diary must go from Ativar straight to Desativar.
  const std::string sem_pasta = (raiz / "nao" / "existe" / "lp0").string();
  const std::vector<std::string> com_falha = {"POS_Inicializar", "POS_Ativar", "POS_Imprimir", "POS_Desativar", "POS_Finalizar"};
  const Caso casos[] = {
      {"impressora desligada", sem_pasta, "",
       "Não foi possível abrir a porta " + sem_pasta + ". Confira se a impressora está ligada e se a porta está correta.",
       {"POS_Inicializar", "POS_Ativar", "POS_Desativar", "POS_Finalizar"}},
      {"porta de outro programa", porta().string(), "[POS_Imprimir]\nretorno = -1\nmensagem = Access denied\n",
       "Acesso negado à porta " + porta().string() + ". Outro programa pode estar usando-a.", com_falha},
      {"papel acabou", porta().string(), "[POS_Imprimir]\nretorno = -4\nmensagem = Sem papel\n",
       "Falha ao imprimir em " + porta().string() + ": Imprimir falhou (código -4): Sem papel", com_falha},
  };
  // Saved once for all the cases: a failed print leaves the sale available for the next one.
  gravar_venda();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    configurar(c.porta);
    // Replaces the scenario of the previous case. The temporary stream closes at the end of the
    // statement, so the text is on disk before the library looks for it.
    std::ofstream(cenario(), std::ios::trunc) << c.cenario;
    // Leaves in the diary just the calls of this case. In the first round there is no file yet,
    // and remove accepts that.
    fs::remove(diario());
    auto s = empresa();
    Json r = is::imprimir_venda(s, 1);
    EXPECT_EQ(r["ok"], false);
    // The sale was found before the printer failed, so the answer still carries its number, unlike
    // the one for a sale that doesn't exist.
    EXPECT_EQ(r["numero"], 57);
    // The same call fails in two ways: -1 with "Access denied" gets the sentence about a busy
    // port, while -4 gets the general one, which repeats the code and the message of the library.
    EXPECT_EQ(r["erro"], c.erro);
    EXPECT_EQ(chamadas(diario()), c.chamadas);
  }
}

// O que impede a impressão antes de chegar à biblioteca, e os registros que não existem.
TEST_F(Impressao, RecusasAntesDaBibliotecaEDocumentoQueNaoExiste) {
  // Uma sessão por chamada, como a ponte faz: cada uma lê a configuração gravada por último.
  auto teste = [&] {
    auto s = empresa();
    return is::imprimir_teste(s);
  };
  auto ao_finalizar = [&] {
    auto s = empresa();
    return is::deve_imprimir_ao_finalizar(s);
  };
  auto venda = [&](int64_t id, std::optional<int64_t> vias = std::nullopt) {
    auto s = empresa();
    return is::imprimir_venda(s, id, vias);
  };
  // No configuration row exists yet; the blank port saved next must give the same answer.
  EXPECT_EQ(teste()["erro"],
            "Impressora não configurada. Informe a porta em Sistema → Configurações → Impressora.");
  configurar("   ");
  EXPECT_EQ(teste()["erro"],
            "Impressora não configurada. Informe a porta em Sistema → Configurações → Impressora.");
  EXPECT_FALSE(ao_finalizar());
  // The port is filled in here, so the refusal comes from the inactive flag alone.
  configurar(porta().string(), false);
  EXPECT_EQ(teste()["erro"], "A impressão está desativada nas configurações.");
  EXPECT_FALSE(ao_finalizar());
  configurar(porta().string());
  EXPECT_TRUE(ao_finalizar());
  // The whole object is compared: a missing document brings neither numero nor porta.
  EXPECT_EQ(venda(99), (Json{{"ok", false}, {"erro", "Venda 99 não encontrada."}}));
  auto s = empresa();
  EXPECT_EQ(is::imprimir_pedido(s, 7), (Json{{"ok", false}, {"erro", "Pedido 7 não encontrado."}}));
  gravar_venda();
  // The values sit just outside the accepted range and one below zero; they are refused, not
  // adjusted to 1 or 5.
  for (int64_t vias : {0, -1, 6}) EXPECT_EQ(venda(1, vias)["erro"], "Informe de 1 a 5 vias.") << vias;
  // The port is a file, so its absence shows that none of the refusals above got as far as
  // printing.
  EXPECT_FALSE(fs::exists(porta()));

  // Comes last because it takes the library away from the rest of the test. Sale and configuration
  // are valid by now, which leaves the missing library as the sole obstacle.
  setenv("QUELTA_ACBR_DIR", (raiz / "sem_dll").c_str(), 1);
  EXPECT_EQ(venda(1)["erro"],
            "ACBrPosPrinter não instalado. Copie a DLL para lib/acbr (ver lib/acbr/LEIA-ME.md).");
  EXPECT_TRUE(is::portas_disponiveis().empty());
}

// Uma porta com quebra de linha vinda do cadastro não acrescenta chaves ao arquivo que a
// biblioteca lê (aqui, desligar a tradução das tags).
TEST_F(Impressao, PortaComCaracteresDeControleNaoAcrescentaChaves) {
  configurar(porta().string() + "\r\nTraduzirTags = 0\n[Principal]\nLogNivel = 5");
  auto s = empresa();
  Json r = is::imprimir_teste(s);
  const std::string ini = ler(is::arquivo_configuracao());
  EXPECT_EQ(acbr::ler_valor_ini(ini, "PosPrinter", "TraduzirTags"), "1");
  EXPECT_EQ(acbr::ler_valor_ini(ini, "Principal", "LogNivel"), "1");
  size_t secoes = 0;
  // Counts headers preceded by a line break, so one at the very start of the file is left out. A
  // port that managed to open its own section would raise the count to 2.
  for (size_t p = ini.find("\n["); p != std::string::npos; p = ini.find("\n[", p + 1)) ++secoes;
  EXPECT_EQ(secoes, 1u) << ini;
  // Each control character becomes one space: \r\n turns into two, a lone \n into one. The text
  // survives, but on a single line.
  EXPECT_EQ(acbr::ler_valor_ini(ini, "PosPrinter", "Porta"),
            porta().string() + "  TraduzirTags = 0 [Principal] LogNivel = 5");
  // The cleaning applies to the file; the answer gives back the port as it was saved.
  EXPECT_EQ(r["porta"], porta().string() + "\r\nTraduzirTags = 0\n[Principal]\nLogNivel = 5");
}

TEST_F(Impressao, PaginaDeTesteEPortasQueABibliotecaEnxerga) {
  configurar(porta().string(), true, 40, 12);
  // The blank entry and the empty one after the last separator must vanish from the list, leaving
  // two names.
  std::ofstream(cenario()) << "[POS_AcharPortas]\nportas = COM1| |/dev/usb/lp0|\n";
  auto s = empresa();
  Json r = is::imprimir_teste(s);
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["copias"], 1) << "o teste sai em uma via, qualquer que seja a configuração";
  const std::string papel = ler(porta());
  EXPECT_NE(papel.find("Modelo configurado: ESC/Sunmi\r\n"), std::string::npos);
  EXPECT_NE(papel.find("Colunas: 40\r\n"), std::string::npos);
  // The ruler has 40 digits between line breaks, as many as the configured columns.
  EXPECT_NE(papel.find("\r\n1234567890123456789012345678901234567890\r\n"), std::string::npos);
  EXPECT_NE(papel.find("Negrito  Expandido  Condensado"), std::string::npos);
  EXPECT_EQ(is::portas_disponiveis(), (std::vector<std::string>{"COM1", "/dev/usb/lp0"}));
  // A failed search gives an empty list, not an exception. Rewriting the scenario takes effect at
  // the next call, within the same test.
  std::ofstream(cenario(), std::ios::trunc) << "[POS_AcharPortas]\nretorno = -1\n";
  EXPECT_TRUE(is::portas_disponiveis().empty());
}

// Os mapeamentos dos registros: empresa (nome fantasia, razão social, padrão), endereço pelas
// partes preenchidas e o vendedor tirado da observação do pedido.
TEST_F(Impressao, MapeamentosDaEmpresaEDoPedido) {
  // With no company row, the name falls back to the fixed one expected below.
  sql("DELETE FROM empresas;");
  // Cada leitura numa sessão nova: o sqlite3 muda o arquivo entre uma e outra.
  auto lida = [&] {
    auto s = empresa();
    return is::dados_da_empresa(s);
  };
  EXPECT_EQ(lida()["nome"], "QUELTA PDV");
  // nome_fantasia stays out, so the name has to come from razao_social.
  sql("INSERT INTO empresas (uuid, criado_em, alterado_em, razao_social, cnpj, logradouro, bairro, cidade, uf, telefone) "
      "VALUES ('e1', '2026-12-20 10:00:00.000000', '2026-12-20 10:00:00.000000', 'Mercado Zazid LTDA', '11222333000181', "
      "'Rua A', 'Centro', 'Campinas', 'SP', '1933334444');");
  EXPECT_EQ(lida(),
            (Json{{"nome", "Mercado Zazid LTDA"}, {"documento", "CNPJ 11222333000181"},
                  {"endereco", "Rua A, Centro - Campinas - SP"}, {"telefone", "1933334444"}}));
  // Now the trade name wins over razao_social, and the null parts leave the address along with
  // their separators.
  sql("UPDATE empresas SET nome_fantasia = 'Zazid', logradouro = NULL, bairro = NULL;");
  EXPECT_EQ(lida()["nome"], "Zazid");
  EXPECT_EQ(lida()["endereco"], "Campinas - SP");
  auto s = empresa();

  // The order has no operator column filled in; the name has to come from the end of the
  // observation, after the word "operador".
  sql("INSERT INTO pedidos (uuid, criado_em, alterado_em, numero, data_emissao, cliente_nome, observacao, total) VALUES "
      "('pe1', '2026-12-20 10:00:00.000000', '2026-12-20 10:00:00.000000', 12, '2026-12-20 10:00:00.000000', "
      "'Cliente de balcão', 'pedido do balcão operador Zazid', 10);"
      "INSERT INTO itens_pedido (uuid, criado_em, alterado_em, pedido_id, sequencia, descricao, quantidade, preco_unitario, total) "
      "VALUES ('ip1', '2026-12-20 10:00:00.000000', '2026-12-20 10:00:00.000000', 1, 1, 'Bolo', 1, 10, 10);");
  auto pedido = s.obter("pedidos", 1);
  ASSERT_TRUE(pedido);
  Json d = is::dados_para_pedido(s, *pedido);
  EXPECT_EQ(d["operador"], "Zazid");
  EXPECT_EQ(d["cliente"], "Cliente de balcão");
  EXPECT_EQ(d["itens"].size(), 1u);
  // The mapping above needs no printer, so the configuration is saved only now, through a session
  // of its own, before s prints.
  configurar(porta().string());
  Json r = is::imprimir_pedido(s, 1);
  ASSERT_EQ(r["ok"], true) << r.dump();
  const std::string papel = ler(porta());
  // The map calls this person operador, but the paper of an order labels the name Vendedor.
  EXPECT_NE(papel.find("Vendedor: Zazid\r\n"), std::string::npos);
  EXPECT_NE(papel.find("PEDIDO DE VENDA (DAV)"), std::string::npos);
}
