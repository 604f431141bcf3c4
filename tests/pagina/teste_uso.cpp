// A página como um dono de loja a usa na janela mínima (1024x700): listas exportadas como estão
// desenhadas (lidas de volta por openpyxl e pdftotext), painéis modais que não deixam o Tab sair e
// somem com a sessão, a pergunta de fechar que espera a vez, o campo obrigatório de outra aba,
// ações e documentos que cabem na tela, o endereço com todos os campos e listas longas em páginas.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/apoio/juizes_pdf.hpp"
#include "tests/apoio/processo.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The function returns a value, so it cannot use ASSERT, which needs a void function. It throws
// instead, and the test fails with the missing title in the message. Callers therefore receive a
// valid window and need no check.
unsigned long janela_x(const std::string& titulo = "Quelta Zivozo") {
  std::optional<unsigned long> w;
  esperar([&] { return (w = achar_janela(titulo)).has_value(); });
  if (!w) throw std::runtime_error("janela não apareceu: " + titulo);
  return *w;
}

// Binary mode keeps the bytes as they are, which the comparison of the byte order mark and line
// endings depends on. A file that cannot be opened yields an empty string and not an error.
std::string ler_arquivo(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Cabeçalhos e células da lista como a tela desenha, sem a coluna de ações.
json tabela_desenhada(Janela& j) {
  // The result is an array of rows with the headers first, so a list with one record has size 2.
  // Rows without data-id, such as an empty-list message, are not included. The slice drops the
  // last column from headers and cells alike, which keeps the two aligned.
  return json::parse(js(j, R"((function(){
    var t = function(e){ return e.textContent.trim(); };
    var cab = Array.from(document.querySelectorAll('#lista-tabela thead th')).map(t).slice(0, -1);
    var linhas = Array.from(document.querySelectorAll('#lista-tabela tbody tr[data-id]')).map(function(tr){
      return Array.from(tr.children).map(t).slice(0, -1); });
    return [cab].concat(linhas); })())"));
}

// Exporta pelo botão da lista e devolve o arquivo gravado (o caminho vem no aviso).
fs::path exportar_pela_tela(Janela& j, const std::string& formato) {
  // The previous notice is erased first. Otherwise the wait below would be satisfied at once by
  // the message of an earlier export, and the function would return the older file. On the first
  // export the element may not exist yet, hence the guard.
  js(j, "document.querySelector('#aviso') && (document.querySelector('#aviso').textContent = '');true");
  clicar(j, ".botao-exportar");
  clicar(j, ".acoes-mais [data-formato=" + formato + "]");
  aceitar_dialogo_salvar();
  EXPECT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent.startsWith('Arquivo salvo em ')"));
  // The path is whatever follows the fixed beginning of the notice: "Arquivo salvo em
  // /x/lista.csv" yields /x/lista.csv.
  const std::string aviso = texto(j, "#aviso");
  return fs::path(aviso.substr(std::string("Arquivo salvo em ").size()));
}

TEST(Listas, ExportarLevaColunasELinhasComoDesenhadasEmCsvXlsxEPdf) {
  // The folder is created before the program starts because the exported files are expected there
  // when the save dialog is accepted without changing its location.
  fs::create_directories(pasta_pessoal_teste() / "Downloads");
  abrir_programa([](Janela& j, VevazoApi&) {
    entrar(j, "admin", SENHA_ADMIN);
    const json produto = chamar_como_admin("salvar_produto", json::array({{{"codigo_barras", "7890000123457"},
                                                                           {"descricao", "Farinha de trigo; tipo 1"},
                                                                           {"preco", "1234,56"}}}));
    ASSERT_EQ(produto["ok"], true) << produto.dump();
    abrir_tela(j, "produtos", "Gerenciar Produtos");
    // Searching by the barcode leaves a single row, whatever other products the database holds, so
    // the exported files have a known size.
    digitar(j, "#lista-busca", "7890000123457");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length === 1"));
    const json desenhada = tabela_desenhada(j);
    ASSERT_EQ(desenhada.size(), 2u);
    EXPECT_NE(desenhada[1].dump().find("R$ 1.234,56"), std::string::npos) << desenhada.dump();

    // CSV: BOM, ";" entre campos, o texto com ";" entre aspas, cada célula como a tela mostra.
    const fs::path csv = exportar_pela_tela(j, "csv");
    EXPECT_EQ(csv.parent_path(), pasta_pessoal_teste() / "Downloads");
    EXPECT_EQ(csv.extension(), ".csv");
    // The expected file is rebuilt from the cells read on the screen: the UTF-8 mark, fields
    // joined by semicolons and CRLF after each line, the last one included. A cell containing a
    // semicolon is wrapped in quotes, so the description becomes "Farinha de trigo; tipo 1" with
    // the quotes and stays one field.
    std::string esperado = "\xEF\xBB\xBF";
    for (const json& linha : desenhada) {
      std::string l;
      for (size_t i = 0; i < linha.size(); ++i) {
        std::string c = linha[i].get<std::string>();
        if (c.find(';') != std::string::npos) c = "\"" + c + "\"";
        l += (i ? ";" : "") + c;
      }
      esperado += l + "\r\n";
    }
    // The comparison covers the whole content byte by byte, so an extra column, a missing final
    // line ending or a different price format would fail it.
    EXPECT_EQ(ler_arquivo(csv), esperado);

    // XLSX: openpyxl lê os mesmos cabeçalhos, e o preço é número (soma na planilha).
    const fs::path xlsx = exportar_pela_tela(j, "xlsx");
    // The status starts at -1, so a command that never reports its result cannot be mistaken for
    // success. The script and the file path are quoted separately, and the path reaches Python as
    // sys.argv[1].
    int status = -1;
    const std::string lido = apoio::executar(
        "/usr/bin/python3 -c " +
            apoio::aspas_shell("import json,sys,openpyxl\n"
                               "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                               "print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))") +
            " " + apoio::aspas_shell(xlsx.string()),
        &status);
    ASSERT_EQ(status, 0) << lido;
    const json planilha = json::parse(lido);
    ASSERT_EQ(planilha.size(), 2u) << lido;
    EXPECT_EQ(planilha[0], desenhada[0]);
    bool achou_preco = false;
    // The price is looked for in any cell of the row, so the test does not depend on the column
    // order. It must be a number: the text "R$ 1.234,56" would not count. Exact equality works
    // because both sides are the same decimal converted to the nearest double.
    for (const json& v : planilha[1]) achou_preco = achou_preco || (v.is_number() && v.get<double>() == 1234.56);
    EXPECT_TRUE(achou_preco) << lido;

    // PDF: o texto extraído traz os cabeçalhos e os valores.
    const fs::path pdf = exportar_pela_tela(j, "pdf");
    const std::string texto_pdf = apoio::pdftotext(ler_arquivo(pdf));
    for (const char* t : {"Farinha de trigo; tipo 1", "R$ 1.234,56", "7890000123457", "Descrição"})
      EXPECT_NE(texto_pdf.find(t), std::string::npos) << t << " em:\n" << texto_pdf;

    // Lista vazia: a página avisa e nem pergunta onde salvar.
    digitar(j, "#lista-busca", "nenhum produto tem este nome");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.lista-vazia')"));
    clicar(j, ".botao-exportar");
    clicar(j, ".acoes-mais [data-formato=csv]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#aviso').textContent === 'Não há nada para exportar nesta listagem.'"));
    // The pause gives a dialog time to appear if one was going to. Checked right after the notice,
    // its absence would prove nothing.
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(achar_janela("Salvar arquivo").has_value());
  });
}

TEST(Paineis, TabNaoSaiDoFormularioOFundoFicaInerteESairLevaORascunho) {
  abrir_programa([](Janela& j, VevazoApi&) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "cadastro:categorias", "Gerenciar Categorias");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome]')"));
    // closest looks at the element and its ancestors, so it finds inert wherever it was applied.
    // The sidebar button and the list button must be covered by it, and the form must not, or it
    // could not be typed in.
    EXPECT_EQ(js(j, "!!document.querySelector('#botao-sair').closest('[inert]')"), "true");
    EXPECT_EQ(js(j, "!!document.querySelector('#lista-novo').closest('[inert]')"), "true");
    EXPECT_EQ(js(j, "!!document.querySelector('#form-registro').closest('[inert]')"), "false");
    digitar(j, "#form-registro input[name=nome]", "Rascunho do turno da manhã");
    // Tab de verdade (XTest), mais vezes que os campos do painel: o foco dá a volta dentro dele.
    focar(janela_x());
    // The keys go to the window with the focus, so it gets a moment to become active before the
    // first Tab.
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 14; ++i) {
      teclar("Tab");
      std::this_thread::sleep_for(60ms);
      // The focus is checked after each press and not just at the end, so a brief escape that
      // later returned to the form is also caught. The failure message says which press did it and
      // where the focus went.
      ASSERT_EQ(js(j, "document.querySelector('#form-registro').contains(document.activeElement)"), "true")
          << "Tab " << i + 1 << " levou o foco para " << js(j, "document.activeElement.outerHTML.slice(0, 80)");
    }
    capturar("painel_modal.png");

    // Sair com o painel aberto: o painel some com a sessão e o login volta vazio.
    js(j, "document.querySelector('#botao-sair').click();true");
    // The click was fired by script because the button is inert at that point and a pointer could
    // not reach it, while click() still dispatches the event.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tela-login').hidden === false"));
    EXPECT_FALSE(form_aberto(j));
    EXPECT_EQ(valor(j, "#login-usuario"), "");
    EXPECT_EQ(js(j, "document.querySelector('#modal').hidden"), "true");
    // The background must be released along with the panel. If inert stayed behind, the next user
    // could log in to a screen that does not respond.
    EXPECT_EQ(js(j, "!!document.querySelector('#botao-sair').closest('[inert]')"), "false");
    entrar(j, "admin", SENHA_ADMIN);
    EXPECT_FALSE(form_aberto(j));
    abrir_tela(j, "cadastro:categorias", "Gerenciar Categorias");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome]')"));
    // The form is opened again in a new session to make sure the draft was discarded and not kept
    // for whoever logs in next.
    EXPECT_EQ(valor(j, "#form-registro input[name=nome]"), "");
    teclar("Escape");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));

    // O painel do histórico (que não é formulário) também sai com a sessão.
    abrir_tela(j, "produtos", "Gerenciar Produtos");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#lista-tabela tbody tr[data-id]')"));
    // The history action lives in the row's More menu, so the menu is opened first and the action
    // clicked in the same script, before anything can close it.
    js(j, "(function(){var tr=document.querySelector('#lista-tabela tbody tr[data-id]');"
          "tr.querySelector('.acao-mais').click();tr.querySelector('.acao-historico').click();})();true");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#painel-historico')"));
    js(j, "document.querySelector('#botao-sair').click();true");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tela-login').hidden === false"));
    EXPECT_FALSE(existe(j, "#painel-historico"));
    // The dark layer behind the panel is checked separately, since leaving it would cover the
    // login screen even with the panel gone.
    EXPECT_FALSE(existe(j, ".painel-fundo"));
  });
}

TEST(Paineis, FecharAJanelaComAPerguntaDeExcluirAbertaEsperaAVezENaoResponde) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    ASSERT_EQ(chamar_como_admin("salvar_registro", json::array({"categorias", {{"nome", "Bebidas quentes"}}}))["ok"], true);
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "cadastro:categorias", "Gerenciar Categorias");
    ASSERT_TRUE(esperar_js(j, linha_com("Bebidas quentes")));
    clicar_na_linha(j, "Bebidas quentes", ".acao-excluir");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    EXPECT_EQ(texto(j, "#modal-titulo"), "Excluir categoria");

    const unsigned long w = janela_x();
    pedir_fechamento(w);
    // There is no event to wait for when nothing should happen. The pause gives the exit question
    // time to replace the current one wrongly before the title is read.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(texto(j, "#modal-titulo"), "Excluir categoria") << "a pergunta de sair espera a vez";
    // Confirmar a exclusão exclui e não fecha o sistema; a pergunta de sair vem depois.
    clicar(j, "#modal-confirmar");
    // The click answers the deletion, and only then may the waiting exit question take the same
    // modal. The two checks below confirm that this answer was not also taken as permission to
    // close.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal-titulo').textContent === 'Sair do sistema'"));
    EXPECT_FALSE(api.fechamento_confirmado());
    EXPECT_FALSE(j.destruida());
    ASSERT_TRUE(esperar_js(j, "!(" + linha_com("Bebidas quentes") + ")"));
    // The row has already left the screen; this looks at the stored records to make sure the
    // deletion itself went through.
    for (const json& c : chamar_como_admin("listar_cadastro", json::array({"categorias", "", true}))["registros"]) EXPECT_NE(c["nome"], "Bebidas quentes");
    // Outro pedido com a pergunta de sair aberta não empilha outra; cancelar fica no sistema.
    pedir_fechamento(w);
    // A second request arrives while the exit question is open. If it had been queued, another
    // question would appear after the cancel, so the modal is checked once when it closes and
    // again 400 ms later.
    std::this_thread::sleep_for(400ms);
    clicar(j, "#modal-cancelar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden"));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(js(j, "document.querySelector('#modal').hidden"), "true");
    EXPECT_FALSE(api.fechamento_confirmado());
    // E confirmar a de sair fecha.
    pedir_fechamento(w);
    // Cancelling must not block later requests: the same window is asked to close again and the
    // question has to return.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    clicar(j, "#modal-confirmar");
    // Once confirmed, the window is destroyed and no script can run in it, so the wait uses the
    // C++ object instead of the page.
    EXPECT_TRUE(esperar([&] { return j.destruida(); }));
    EXPECT_TRUE(api.fechamento_confirmado());
  });
}

TEST(Formularios, ObrigatorioNoutraAbaAbreAAbaEMarcaOCampo) {
  abrir_programa([](Janela& j, VevazoApi&) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "produtos", "Gerenciar Produtos");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=codigo_barras]')"));
    digitar(j, "#form-registro input[name=codigo_barras]", "7890000055551");
    digitar(j, "#form-registro input[name=descricao]", "Sabão em barra");
    // O preço mora na aba "Preços e estoque", que está escondida.
    EXPECT_EQ(js(j, "document.querySelector('[data-campo=preco]').closest('[hidden]') !== null"), "true");
    // Saving is attempted with the price empty and its tab hidden. The page must switch tabs
    // before marking and focusing the field, because a field inside a hidden container cannot take
    // the focus.
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-erro').hidden === false"));
    EXPECT_EQ(texto(j, "#form-erro"), "O campo Preço de venda (R$) é obrigatório.");
    // A null result from closest means that no ancestor is hidden any more, the opposite of the
    // check made before saving.
    EXPECT_EQ(js(j, "document.querySelector('[data-campo=preco]').closest('[hidden]') === null"), "true");
    EXPECT_EQ(texto(j, ".aba.ativa"), "Preços e estoque");
    EXPECT_TRUE(existe(j, "[data-campo=preco].campo-invalido"));
    EXPECT_EQ(js(j, "document.activeElement.name"), "\"preco\"");
    capturar("obrigatorio_noutra_aba.png");
    // The barcode is searched in the stored products, not in the page, to show that the refused
    // save recorded nothing. The same search must find one product after the price is filled in.
    EXPECT_EQ(chamar_como_admin("listar_produtos", json::array({"7890000055551", true}))["produtos"].size(), 0u);
    // Preenchido, grava e a marca sai.
    digitar(j, "#form-registro input[name=preco]", "3,49");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')")) << texto(j, "#form-erro");
    EXPECT_EQ(chamar_como_admin("listar_produtos", json::array({"7890000055551", true}))["produtos"].size(), 1u);
  });
}

// A célula está numa linha só: o texto dela ocupa um retângulo de linha.
std::string linhas_do_texto(const std::string& seletor) {
  // Builds a script that gives the number of text lines in each non-empty cell. A range over the
  // cell's content has one or more rectangles per line, and distinct tops count the lines.
  // Rounding joins pieces that differ by a fraction of a pixel: tops 100.2 and 100.4 give 1, while
  // 100 and 118 give 2.
  return "Array.from(document.querySelectorAll(" + q(seletor) + ")).filter(function(td){return td.textContent;})"
         ".map(function(td){var r=document.createRange();r.selectNodeContents(td);"
         "var tops=new Set(Array.from(r.getClientRects()).map(function(x){return Math.round(x.top);}));return tops.size;})";
}
// Direita de cada botão "Editar" e "Mais" visível dentro da janela.
const char* ACOES_NA_TELA =
    "Array.from(document.querySelectorAll('#lista-tabela .acao-editar, #lista-tabela .acao-mais'))"
    ".every(function(b){var c=b.getBoundingClientRect();return c.width>0&&c.right<=window.innerWidth&&c.left>=0;})";

TEST(Telas1024, AcoesCabemNaJanelaEDocumentosETelefonesNaoQuebram) {
  abrir_programa([](Janela& j, VevazoApi&) {
    const char* documentos[] = {"52998224725", "11222333000181", "39053344705"};
    for (int i = 0; i < 3; ++i) {
      // The long names and several roles are meant to push the columns to the limit of the window.
      // The phone's last two digits come from 10 + i, so the first person gets (11) 98888-7710 and
      // the third (11) 98888-7712, all of full length.
      const json r = chamar_como_admin("salvar_pessoa", json::array({{
          {"nome_razao_social", "Distribuidora de Hortifrutigranjeiros Irmãos Albuquerque Ltda " + std::to_string(i)},
          {"apelido_nome_fantasia", "Hortifruti Albuquerque"}, {"cpf_cnpj", documentos[i]}, {"e_cliente", true},
          {"e_fornecedor", true}, {"e_transportadora", true},
          {"telefones", json::array({{{"numero", "(11) 98888-77" + std::to_string(10 + i)}}})},
          {"enderecos", json::array({{{"logradouro", "Rua das Laranjeiras"}, {"cidade", "São José dos Campos"}, {"uf", "SP"}}})},
      }}));
      ASSERT_EQ(r["ok"], true) << r.dump();
      ASSERT_EQ(chamar_como_admin("salvar_registro", json::array({"usuarios", {
          {"nome", "Operadora de caixa do turno da noite com nome comprido " + std::to_string(i)},
          {"login", "caixa" + std::to_string(i)}, {"senha", "caixa1234"},
          {"email", "operadora.caixa.turno.noite" + std::to_string(i) + "@hortifruti-albuquerque.com.br"}}}))["ok"], true);
    }
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "pessoas:cliente", "Gerenciar Clientes");
    digitar(j, "#lista-busca", "Albuquerque");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length === 3"));
    EXPECT_EQ(js(j, ACOES_NA_TELA), "true");
    // Three rows with two no-wrap cells each, the document and the phone, make six values, and a 1
    // in each means that none of them broke into a second line.
    EXPECT_EQ(js(j, linhas_do_texto("#lista-tabela td.sem-quebra")), "[1,1,1,1,1,1]");
    // linha_com yields undefined when no row has the text. The document is stored as plain digits
    // and must appear only with its punctuation: 52998224725 is shown as 529.982.247-25.
    EXPECT_EQ(js(j, linha_com("52998224725") + "===undefined&&!!(" + linha_com("529.982.247-25") + ")"), "true");
    capturar("clientes_1024.png");
    // As ações de linha além de editar ficam no "Mais".
    js(j, "document.querySelector('#lista-tabela .acao-mais').click();true");
    ASSERT_TRUE(esperar_js(j, "Array.from(document.querySelectorAll('.acoes-mais')).some(function(m){return !m.hidden;})"));
    // The menu opens near the edge of a small window, so its right and bottom limits are checked
    // along with its contents. A menu partly outside would leave actions that cannot be clicked.
    EXPECT_EQ(js(j, "(function(){var m=Array.from(document.querySelectorAll('.acoes-mais')).find(function(m){return !m.hidden;});"
                    "var c=m.getBoundingClientRect();return c.right<=window.innerWidth&&c.bottom<=window.innerHeight"
                    "&&!!m.querySelector('.acao-excluir')&&!!m.querySelector('.acao-ativo');})()"),
              "true");
    capturar("clientes_mais.png");
    teclar("Escape");

    // Na barra da lista nada fica por cima do vizinho (busca, interruptores, Exportar).
    abrir_tela(j, "produtos", "Gerenciar Produtos");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#lista-tabela tbody tr[data-id]')"));
    // Each visible item is measured as the union of its own box and its content, because text can
    // overflow a box that is itself in place. Two items do not collide if one ends before the
    // other begins, horizontally or vertically, so a bar that wraps into two lines is accepted.
    // slice(i+1) compares each pair once, and the last condition keeps the items within the window
    // width.
    EXPECT_EQ(js(j, "(function(){var r=Array.from(document.querySelector('.barra-lista').children)"
                    ".filter(function(e){return !e.hidden;}).map(function(e){var g=document.createRange();g.selectNodeContents(e);"
                    "var a=e.getBoundingClientRect(),b=g.getBoundingClientRect();return {left:Math.min(a.left,b.left),"
                    "right:Math.max(a.right,b.right),top:Math.min(a.top,b.top),bottom:Math.max(a.bottom,b.bottom)};});"
                    "return r.every(function(a,i){return r.slice(i+1).every(function(b){"
                    "return a.right<=b.left||b.right<=a.left||a.bottom<=b.top||b.bottom<=a.top;});})"
                    "&&r.every(function(a){return a.right<=window.innerWidth;});})()"),
              "true");

    abrir_tela(j, "cadastro:usuarios", "Gerenciar Usuários");
    // At least four users are expected: the three created above and the administrator who is
    // logged in.
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length >= 4"));
    EXPECT_EQ(js(j, ACOES_NA_TELA), "true");
    capturar("usuarios_1024.png");
  });
}

TEST(Pessoas, EnderecoEmpilhadoMostraTodosOsCamposEGravarNaoApagaNenhum) {
  abrir_programa([](Janela& j, VevazoApi&) {
    // The same object is used to save the address, to name the inputs and to check the result, so
    // a field added here is tested in all three places. No value is empty, since a lost field
    // could not be told apart from a blank one.
    const json endereco = {{"tipo", "Entrega"}, {"descricao", "Depósito"}, {"cep", "12345-678"},
                           {"logradouro", "Avenida Brasil"}, {"numero", "1500"}, {"complemento", "Galpão 3"},
                           {"ponto_ref", "Em frente ao posto"}, {"bairro", "Centro"}, {"cidade", "Rosário"},
                           {"cod_municipal", "3550308"}, {"uf", "SP"}, {"pais", "Argentina"}};
    const json salvo = chamar_como_admin("salvar_pessoa", json::array({{
        {"nome_razao_social", "Empório Rosário"}, {"e_cliente", true}, {"enderecos", json::array({endereco})}}}));
    ASSERT_EQ(salvo["ok"], true) << salvo.dump();
    const int64_t id = salvo["pessoa"]["id"].get<int64_t>();
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "pessoas:cliente", "Gerenciar Clientes");
    ASSERT_TRUE(esperar_js(j, linha_com("Empório Rosário")));
    clicar_na_linha(j, "Empório Rosário", ".acao-editar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-filho=enderecos] .subform-linha')"));
    // The tab is located by its label. findIndex counts from 0 and nth-child from 1, hence the +1:
    // index 2 becomes .aba:nth-child(3). If the label is not found, -1 + 1 gives nth-child(0),
    // which matches nothing.
    clicar(j, ".aba:nth-child(" + js(j, "Array.from(document.querySelectorAll('.aba')).findIndex(function(a){return a.textContent==='Endereços';})+1") + ")");
    for (const auto& [campo, v] : endereco.items()) {
      const std::string seletor = "[data-filho=enderecos] .subform-linha [name=" + campo + "]";
      // Each key is also the name of an input. The assertion stops at the first one missing and
      // prints it, before its value is read.
      ASSERT_TRUE(existe(j, seletor)) << campo;
      EXPECT_EQ(valor(j, seletor), v.get<std::string>()) << campo;
    }
    capturar("endereco_empilhado.png");
    digitar(j, "[data-filho=enderecos] [name=numero]", "1520");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')")) << texto(j, "#form-erro");
    const json p = chamar_como_admin("obter_pessoa", json::array({id}))["pessoa"];
    ASSERT_EQ(p["enderecos"].size(), 1u);
    // Just the number was edited, so the stored address must equal the original with that one
    // change. Comparing the whole object catches a field that the form failed to send back and
    // saving erased.
    json esperado = endereco;
    esperado["numero"] = "1520";
    EXPECT_EQ(p["enderecos"][0], esperado);
  });
}

TEST(Listas, ListaLongaDesenhaUmaPaginaEABuscaVoltaAPrimeira) {
  abrir_programa([](Janela& j, VevazoApi&) {
    // The number 230 gives four full pages of 50 and a last one of 30. The three-digit padding
    // makes alphabetical order match numeric order, so the row at each position is known. The
    // buffer is large enough, as "Seção 229" takes 11 bytes in UTF-8 plus the terminator.
    for (int i = 0; i < 230; ++i) {
      char nome[32];
      std::snprintf(nome, sizeof nome, "Seção %03d", i);
      ASSERT_EQ(chamar_como_admin("salvar_registro", json::array({"categorias", {{"nome", nome}}}))["ok"], true);
    }
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "cadastro:categorias", "Gerenciar Categorias");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length === 50"));
    EXPECT_EQ(texto(j, "#lista-contador"), "230 registros");
    EXPECT_EQ(texto(j, "#lista-faixa"), "1–50 de 230");
    EXPECT_EQ(js(j, "document.querySelector('#lista-anterior').disabled"), "true");
    // Four clicks go from page 1 to page 5, which starts at 4 × 50 + 1 = 201 and ends at 230, so
    // 30 rows are drawn and the one at index 29 is the last record.
    for (int i = 0; i < 4; ++i) clicar(j, "#lista-proxima");
    EXPECT_EQ(texto(j, "#lista-faixa"), "201–230 de 230");
    EXPECT_EQ(js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length"), "30");
    EXPECT_EQ(coluna(j, 0)[29], "Seção 229");
    EXPECT_EQ(js(j, "document.querySelector('#lista-proxima').disabled"), "true");
    // The padding also makes this search exact: "Seção 1" is contained in "Seção 100" to "Seção
    // 199" but not in "Seção 001", which gives 100 records. The list was on page 5, which does not
    // exist in a result of two pages, so it must go back to the first.
    digitar(j, "#lista-busca", "Seção 1");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#lista-contador').textContent === '100 registros'"));
    EXPECT_EQ(texto(j, "#lista-faixa"), "1–50 de 100");
    EXPECT_EQ(coluna(j, 0)[0], "Seção 100");
    EXPECT_EQ(js(j, "document.querySelector('#lista-anterior').disabled"), "true");
  });
}

// "Abaixo do mínimo" nos produtos mostra só os que pedem reposição, pela operação do sistema; um
// CPF de dígitos errados é gravado e a tela mostra o aviso do sistema em vez de "Registro salvo.".
TEST(Telas, AbaixoDoMinimoEAvisoDeCpfComDigitosErrados) {
  abrir_programa([](Janela& j, VevazoApi&) {
    // Both products are saved without a stock quantity, so the minimum alone separates them: milk
    // asks for 10 and is below it, while salt asks for 0 and is not.
    for (const auto& [gtin, descricao, minimo] :
         {std::tuple{"7890000000024", "Leite integral", "10"}, std::tuple{"7890000000031", "Sal refinado", "0"}}) {
      const json p = chamar_como_admin("salvar_produto", json::array({{{"codigo_barras", gtin}, {"descricao", descricao},
                                                                        {"preco", "5,00"}, {"estoque_minimo", minimo}}}));
      ASSERT_EQ(p["ok"], true) << p.dump();
    }
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "produtos", "Gerenciar Produtos");
    // The salt has to be visible before the filter is applied. Only then does its disappearance
    // show the effect of the button and not a list that is still loading.
    ASSERT_TRUE(esperar_js(j, linha_com("Sal refinado")));
    clicar(j, "#lista-abaixo-minimo");
    ASSERT_TRUE(esperar_js(j, "!(" + linha_com("Sal refinado") + ")"));
    EXPECT_EQ(js(j, "!!(" + linha_com("Leite integral") + ")"), "true");
    capturar("abaixo_do_minimo.png");

    abrir_tela(j, "pessoas:cliente", "Gerenciar Clientes");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome_razao_social]')"));
    digitar(j, "#form-registro input[name=nome_razao_social]", "Quitanda Bom Preço");
    // For 123.456.789 the check digits come out as 09: the first sum is 210, remainder 1 by 11,
    // giving 0, and the second is 255, remainder 2, giving 9. The 00 typed here is therefore wrong
    // only in its last digit, with the length and punctuation correct.
    digitar(j, "#form-registro input[name=cpf_cnpj]", "123.456.789-00");
    clicar(j, "#form-salvar");
    // The form closing shows that the record was accepted. The notice must then carry the alert
    // type, and the customer must appear in the list: the wrong digits warn the user but do not
    // block the registration.
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')")) << texto(j, "#form-erro");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#aviso.visivel[data-tipo=alerta]')"));
    EXPECT_EQ(texto(j, "#aviso"), "CPF com dígitos verificadores inválidos; confira o número.");
    ASSERT_TRUE(esperar_js(j, linha_com("Quitanda Bom Preço")));
  });
}

}  // namespace
}  // namespace teste_janela
