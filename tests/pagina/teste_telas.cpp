// As telas geradas dos esquemas, na janela de verdade (WebKitGTK sob Xvfb) falando com a ponte
// de verdade (VevazoApi sobre bancos SQLite numa pasta provisória): menu pelas permissões, lista
// e formulário genéricos de um cadastro, produtos com preço digitado em notação brasileira,
// recusa do sistema ao lado do formulário, configurações e as recusas de acesso.
// A página é dirigida por scripts avaliados nela, como o usuário faria clicando e digitando.
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "api/vevazo_api.hpp"
#include "core/database/database.hpp"
#include "core/services/sistema/backup_service.hpp"
#include "core/services/sistema/sistema_service.hpp"
#include "tests/apoio/crontab_provisorio.hpp"
#include "tests/apoio/pasta_dados.hpp"
#include "tests/apoio/postgres.hpp"
#include "tests/apoio/processo.hpp"
#include "tests/apoio/smtp_local.hpp"
#include "janela/janela.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/janela/cenario.hpp"
#include "tests/apoio/processo.hpp"

// O programa na janela e os gestos do usuário ficam em roteiro.hpp, comuns às telas.
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using quelta::api::VevazoApi;
using quelta::janela::Janela;
using nlohmann::json;
using namespace std::chrono_literals;

// Drives one permission group through its whole life on the generic screen: create, search, edit,
// switch off, delete. The steps share one program run and depend on their order, since the search
// text typed midway stays in force to the end. After a screen action, the stored record is read
// through api, so a page that merely looks right doesn't pass. The calls on api come after entrar,
// because they run under the login the page made.
TEST(Telas, GrupoDePermissaoCriadoAchadoEditadoDesligadoEExcluidoPelaTela) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    // O menu segue o catálogo de permissões: grupos na ordem dele.
    EXPECT_EQ(js(j, "Array.from(document.querySelectorAll('.menu-grupo-titulo')).map(function(e){return e.textContent;})"
                    ".filter(function(t){return ['Cadastros','Sistema'].includes(t);})"),
              R"(["Cadastros","Sistema"])");
    // The id passed here is the kind of screen, a colon and the table name. The same table name
    // goes to salvar_registro and registros further down, so the screen and the direct calls work
    // on the same records. The empty-list check that follows requires a database with no groups in
    // it yet.
    abrir_tela(j, "cadastro:grupos_permissao", "Gerenciar Grupos de Permissão");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#lista-contador').textContent === 'Nenhum registro'"));
    // Outro grupo, gravado por fora, para a busca ter o que deixar de fora.
    ASSERT_EQ(api.chamar("salvar_registro", json::array({"grupos_permissao",
                                                         {{"nome", "Gerência"}, {"descricao", "Donos"}}}))["ok"],
              true);

    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome]')"));
    EXPECT_EQ(texto(j, "#form-titulo"), "Incluir grupo");
    // As permissões são marcadas nas caixas montadas do catálogo, agrupadas como ele agrupa.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('input[name=permissoes_vevazo][value=Produtos]')"));
    EXPECT_TRUE(esperar_js(j, "Array.from(document.querySelectorAll('[data-nome=permissoes_vevazo] legend'))"
                              ".map(function(l){return l.firstChild.textContent;}).join('|') === "
                              "'Cadastros|Movimentações|Contratos|Financeiro|Fiscal|Relatórios|Sistema'"));
    // Os nomes ao lado das caixas vêm do sistema (rotulos_permissao), não da chave.
    EXPECT_TRUE(esperar_js(j, "document.querySelector('input[name=permissoes_vevazo][value=NfeSaida]')"
                              ".parentElement.textContent === 'NF-e / NFC-e de saída'"));
    // Name, description and three boxes from two separate permission sets are filled in before
    // saving. Produtos is ticked before Categorias, and the two sets end up in two different
    // fields of the record, so the checks below can tell a mixed-up set from a correct one.
    digitar(j, "#form-registro input[name=nome]", "Caixas da tarde");
    digitar(j, "#form-registro textarea[name=descricao]", "Turno das 14h às 22h");
    clicar(j, "input[name=permissoes_vevazo][value=Produtos]");
    clicar(j, "input[name=permissoes_vevazo][value=Categorias]");
    clicar(j, "input[name=permissoes_pdv][value=Sangria]");
    capturar("formulario_grupo.png");
    // Enter no campo de texto grava (teclado de verdade, pelo XTest).
    js(j, "document.querySelector('#form-registro input[name=nome]').focus();true");
    // Focus is needed twice: the script above puts it on the input inside the page, and this call
    // puts it on the X window. XTest keys go to whichever window holds the focus, so without this
    // line Return could land elsewhere and the form would stay open. The optional is dereferenced
    // directly, which needs the window to be open already, as it is after the steps above.
    focar(*achar_janela("Quelta Zivozo"));
    std::this_thread::sleep_for(300ms);
    teclar("Return");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    // Two rows are expected: the group stored directly through api at the start and the one just
    // saved with Enter. Waiting for the count also makes sure the list was reloaded after the form
    // closed, before the records are read.
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length === 2"));
    const json grupos = registros(api, "grupos_permissao");
    // Starts as a null json and takes a copy of the matching record. If no group has the name, it
    // stays null, the is_object check fails and the whole list is printed. Without that stop, the
    // field checks below would run on a null value.
    json criado;
    for (const json& g : grupos)
      if (g["nome"] == "Caixas da tarde") criado = g;
    ASSERT_TRUE(criado.is_object()) << grupos.dump();
    // The ticked boxes are stored as one text of keys joined by commas, without spaces. Produtos
    // and Categorias give "Produtos,Categorias", and the single cash-register box gives "Sangria"
    // in its own field.
    EXPECT_EQ(criado["permissoes_vevazo"], "Produtos,Categorias");
    EXPECT_EQ(criado["permissoes_pdv"], "Sangria");
    EXPECT_EQ(criado["descricao"], "Turno das 14h às 22h");
    capturar("lista_grupos.png");

    // A busca vai ao sistema com o filtro; sem acento e sem caixa também acha.
    digitar(j, "#lista-busca", "TARDE");
    // The stored name is "Caixas da tarde" and the text typed is "TARDE", so one row shows that
    // case is ignored. The other group, "Gerência", has to disappear for the count to be 1.
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length === 1"));
    EXPECT_EQ(coluna(j, 0), json::array({"Caixas da tarde"}));
    digitar(j, "#lista-busca", "nada parecido");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.lista-vazia')"));
    EXPECT_EQ(texto(j, ".lista-vazia"), "Nada encontrado para \"nada parecido\".");
    // Goes back to a search that finds the group, and leaves it typed on purpose. From here on
    // "Gerência" is filtered out, so the empty-list checks after switching off and after deleting
    // depend on this text. Clearing the search would leave one row on the screen and break them.
    digitar(j, "#lista-busca", "tarde");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length === 1"));

    // Editar abre com o que está gravado; Esc sem mudança fecha na hora; com mudança pergunta, e
    // "Continuar editando" mantém o rascunho, "Descartar" fecha sem gravar.
    clicar_na_linha(j, "Caixas da tarde", ".acao-editar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome]')"));
    // Waits for a ticked box and not just for the input. The boxes are built from the catalogue
    // and then marked from the record, so the name field alone doesn't show that the permissions
    // have arrived. The unticked Clientes box is read after this for the same reason.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('input[name=permissoes_vevazo][value=Categorias]').checked"));
    EXPECT_EQ(valor(j, "#form-registro input[name=nome]"), "Caixas da tarde");
    EXPECT_EQ(js(j, "document.querySelector('input[name=permissoes_vevazo][value=Clientes]').checked"), "false");
    std::this_thread::sleep_for(300ms);
    teclar("Escape");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    // The form closing isn't enough here: the confirmation dialog must also have stayed hidden. An
    // untouched form has nothing to lose, so Escape must not ask anything.
    EXPECT_EQ(js(j, "document.querySelector('#modal').hidden"), "true");
    clicar_na_linha(j, "Caixas da tarde", ".acao-editar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('input[name=permissoes_vevazo][value=Categorias]').checked"));
    std::this_thread::sleep_for(300ms);
    // This draft must never reach the database. The name is changed and Escape pressed twice: the
    // first time the dialog is dismissed and the draft is still in the field, the second time it
    // is confirmed and the form closes. Reopening the record below shows the old name again.
    digitar(j, "#form-registro input[name=nome]", "rascunho que não fica");
    teclar("Escape");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    EXPECT_EQ(texto(j, "#modal-titulo"), "Descartar alterações");
    clicar(j, "#modal-cancelar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden"));
    EXPECT_EQ(valor(j, "#form-registro input[name=nome]"), "rascunho que não fica");
    teclar("Escape");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    clicar(j, "#modal-confirmar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    clicar_na_linha(j, "Caixas da tarde", ".acao-editar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome]')"));
    EXPECT_EQ(valor(j, "#form-registro input[name=nome]"), "Caixas da tarde");
    // This edit adds to one field and takes away from another. The new description gives the list
    // something to wait for, while unticking Produtos must turn the stored "Produtos,Categorias"
    // into "Categorias" with no stray comma left behind.
    digitar(j, "#form-registro textarea[name=descricao]", "Turno da tarde e da noite");
    clicar(j, "input[name=permissoes_vevazo][value=Produtos]");  // desmarca
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    ASSERT_TRUE(esperar_js(j, linha_com("Turno da tarde e da noite")));
    for (const json& g : registros(api, "grupos_permissao")) {
      if (g["nome"] == "Caixas da tarde") {
        EXPECT_EQ(g["permissoes_vevazo"], "Categorias");
      }
    }

    // Desligar: some da lista de ativos e volta com "Mostrar inativos", marcado como inativo.
    clicar_na_linha(j, "Caixas da tarde", ".acao-ativo");
    // The list becomes empty because two filters meet: the group just switched off is hidden as
    // inactive, and "Gerência" is hidden by the search "tarde", which is still typed. Neither
    // filter alone would empty it.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.lista-vazia')"));
    clicar(j, "#lista-inativos");
    ASSERT_TRUE(esperar_js(j, linha_com("Caixas da tarde")));
    EXPECT_EQ(js(j, linha_com("Caixas da tarde") + ".classList.contains('inativo')"), "true");
    // The expected text carries its own quotes because the result of a script comes back as JSON
    // text. A string is therefore compared with the quotes included, while true and false are
    // compared bare, as on the line above.
    EXPECT_EQ(js(j, linha_com("Caixas da tarde") + ".querySelector('.selo').textContent"), "\"Inativo\"");
    for (const json& g : registros(api, "grupos_permissao")) {
      if (g["nome"] == "Caixas da tarde") {
        EXPECT_EQ(g["ativo"], false);
      }
    }

    // Excluir pergunta antes; cancelar mantém, confirmar apaga.
    clicar_na_linha(j, "Caixas da tarde", ".acao-excluir");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    EXPECT_NE(texto(j, "#modal-mensagem").find("\"Caixas da tarde\""), std::string::npos);
    clicar(j, "#modal-cancelar");
    // A fixed pause is used because cancelling should change nothing, so there is no condition to
    // wait for. It gives a wrongly sent deletion time to reach the database before the count.
    std::this_thread::sleep_for(300ms);
    // The count is still 2 although one group is switched off at this point, so registros returns
    // inactive records too. That is also why the ativo field could be read from it above.
    EXPECT_EQ(registros(api, "grupos_permissao").size(), 2u);
    clicar_na_linha(j, "Caixas da tarde", ".acao-excluir");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    clicar(j, "#modal-confirmar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.lista-vazia')"));
    // Deleting must remove exactly the chosen record. The remaining one is the group hidden by the
    // search, so it is checked through api and not on the screen, where it can't be seen.
    const json restantes = registros(api, "grupos_permissao");
    ASSERT_EQ(restantes.size(), 1u);
    EXPECT_EQ(restantes[0]["nome"], "Gerência");
  });
}

// Follows a product from typed Brazilian numbers to stored values, then through a stock entry and
// its history, and ends with a duplicate barcode that is refused and corrected in the same form.
// The second part needs the first product to be stored already, since its code is the one that
// collides.
TEST(Telas, ProdutoComPrecoEmNotacaoBrasileiraERecusaDoSistemaAoLadoDoFormulario) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "produtos", "Gerenciar Produtos");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=codigo_barras]')"));
    // Muitas seções: o formulário do produto vem em abas, e o preço mora em "Preços e estoque".
    EXPECT_TRUE(existe(j, "#form-registro .abas"));
    digitar(j, "#form-registro input[name=codigo_barras]", "7891000100103");
    digitar(j, "#form-registro input[name=descricao]", "Café torrado 500 g");
    // Here the dot separates thousands and the comma separates decimals. "1.234,56" must be stored
    // as 1234.56 and shown in the list as "R$ 1.234,56". Reading the dot as a decimal point would
    // give a different number, and the checks below would catch it.
    digitar(j, "#form-registro input[name=preco]", "1.234,56");
    digitar(j, "#form-registro input[name=preco_custo]", "850,5");
    // Ao sair do campo (o web-view sem foco de janela não dá blur sozinho) o valor se mostra como foi lido.
    js(j, "document.querySelector('#form-registro input[name=preco_custo]').dispatchEvent(new FocusEvent('blur'));true");
    // Typing "850,5" and leaving the field must show "850,50": the value is read as a number and
    // written back with two decimals. The stored cost is still checked as 850.5, so the added zero
    // is just a matter of display.
    EXPECT_EQ(valor(j, "#form-registro input[name=preco_custo]"), "850,50");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    ASSERT_TRUE(esperar_js(j, linha_com("Café torrado 500 g")));
    // Colunas do esquema: código de barras, descrição, unidade, preço, estoque.
    EXPECT_EQ(js(j, linha_com("Café torrado 500 g") + ".children[3].textContent"), "\"R$ 1.234,56\"");
    // A empresa já vem com produtos de partida: a busca pelo código separa o nosso.
    const json produtos = api.chamar("listar_produtos", json::array({"7891000100103", true}))["produtos"];
    ASSERT_EQ(produtos.size(), 1u);
    EXPECT_DOUBLE_EQ(produtos[0]["preco"].get<double>(), 1234.56);
    EXPECT_DOUBLE_EQ(produtos[0]["preco_custo"].get<double>(), 850.5);

    // Entrada de estoque pela linha, com quantidade em vírgula decimal.
    clicar_na_linha(j, "Café torrado 500 g", ".acao-entrada");
    // The stock entry opens in the same generic form container as the product itself, with the
    // same save button. That is why the wait is for the quantidade field, which tells this form
    // apart from the product form.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=quantidade]')"));
    digitar(j, "#form-registro input[name=quantidade]", "12,5");
    digitar(j, "#form-registro input[name=motivo]", "Compra do fornecedor");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    // Column 4 is the stock, counting from zero in the order given above. The product had no
    // movement before, so an entry of "12,5" shows as "12,5", with one decimal and no currency
    // sign, unlike the price next to it.
    ASSERT_TRUE(esperar_js(j, linha_com("Café torrado 500 g") + ".children[4].textContent === '12,5'"));
    clicar_na_linha(j, "Café torrado 500 g", ".acao-historico");
    // The history is read from its own panel, and the reason typed in the stock entry must be in
    // its first row. This ties the new balance to the movement that produced it.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#painel-historico #tabela-movimentacoes tbody tr')"));
    EXPECT_NE(texto(j, "#painel-historico tbody tr").find("Compra do fornecedor"), std::string::npos);
    teclar("Escape");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#painel-historico')"));

    // Outro produto com o mesmo código: o sistema recusa, a frase aparece no formulário e o que
    // foi digitado continua lá para corrigir.
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=codigo_barras]')"));
    digitar(j, "#form-registro input[name=codigo_barras]", "7891000100103");
    digitar(j, "#form-registro input[name=descricao]", "Café moído 250 g");
    digitar(j, "#form-registro input[name=preco]", "19,90");
    clicar(j, "#form-salvar");
    // The refusal comes from the system after the save was sent, so the test waits for the error
    // box to appear. What follows shows that the form survived it: still open, description and
    // price as typed, and the save button enabled again so that the correction can be sent.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-erro').hidden === false"));
    EXPECT_EQ(texto(j, "#form-erro"), "Já existe produto com o código 7891000100103.");
    EXPECT_TRUE(form_aberto(j));
    EXPECT_EQ(valor(j, "#form-registro input[name=descricao]"), "Café moído 250 g");
    EXPECT_EQ(valor(j, "#form-registro input[name=preco]"), "19,90");
    EXPECT_EQ(js(j, "document.querySelector('#form-salvar').disabled"), "false");
    capturar("formulario_recusa.png");
    // Corrigido o código, a mesma tela grava.
    digitar(j, "#form-registro input[name=codigo_barras]", "7891000100110");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    ASSERT_TRUE(esperar_js(j, linha_com("Café moído 250 g")));
    // A busca ignora acentos: acha também o "Cafe torrado 500g" do catálogo inicial.
    EXPECT_EQ(api.chamar("listar_produtos", json::array({"Café", true}))["produtos"].size(), 3u);
    capturar("lista_produtos.png");
  });
}

// Checks that the settings screen is divided into tabs built from several groups, that saving one
// tab stores its group and refreshes the header, and that a refused value stays where the user
// typed it. The same save button serves whichever tab is open.
TEST(Telas, ConfiguracoesEmAbasGravamOGrupoDaAba) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "configuracao:empresa", "Configurações");
    // As abas seguem o par grupo/aba dos campos dos sete grupos da tela.
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('.config-aba').length > 5"));
    const json abas = json::parse(js(j, "Array.from(document.querySelectorAll('.config-aba')).map(function(b){return b.textContent;})"));
    for (const char* a : {"Empresa", "Certificado", "E-mail", "PIX", "Sincronização", "Personalização", "Impressora"})
      EXPECT_NE(std::find(abas.begin(), abas.end(), a), abas.end()) << a << " em " << abas.dump();
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.config-form input[name=razao_social]')"));
    capturar("configuracoes.png");
    digitar(j, ".config-form input[name=razao_social]", "Padaria Pão Quente Ltda");
    clicar(j, "#config-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#aviso').textContent === 'Configurações salvas.'"));
    EXPECT_EQ(api.chamar("ler_configuracao", json::array({"empresa"}))["dados"]["razao_social"],
              "Padaria Pão Quente Ltda");
    // O cabeçalho mostra a empresa gravada na hora, sem sair e entrar de novo.
    EXPECT_TRUE(esperar_js(j, "document.querySelector('#cabecalho-empresa').textContent === 'Padaria Pão Quente Ltda'"))
        << texto(j, "#cabecalho-empresa");

    // Recusa do sistema numa aba: a frase fica na aba, o valor digitado também.
    clicar(j, ".config-aba[data-aba=\"E-mail\"]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.config-form input[name=smtp_porta]')"));
    // A word is typed where the system wants an integer. The page passes it on as it is, and the
    // sentence that comes back names the field by its label. The last check makes sure the wrong
    // text wasn't replaced by the stored port, so the user can see what to correct.
    digitar(j, ".config-form input[name=smtp_porta]", "porta");
    clicar(j, "#config-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#config-erro').hidden === false"));
    EXPECT_EQ(texto(j, "#config-erro"), "Porta deve ser um número inteiro.");
    EXPECT_EQ(valor(j, ".config-form input[name=smtp_porta]"), "porta");
  });
}

// Covers the two kinds of child rows, phones of a person and items of a contract, and the
// reference between both records. The contract part needs the client saved in the first part,
// because it is chosen from the options of the person field.
TEST(Telas, ClienteComTelefoneELimiteEContratoComItensNaGradeDeFilhos) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "pessoas:cliente", "Gerenciar Clientes");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome_razao_social]')"));
    // Incluído pela tela de clientes, já vem marcado como cliente.
    EXPECT_EQ(js(j, "document.querySelector('#form-registro input[name=e_cliente]').checked"), "true");
    digitar(j, "#form-registro input[name=nome_razao_social]", "Mercearia Dois Irmãos");
    digitar(j, "#form-registro input[name=cpf_cnpj]", "12.345.678/0001-95");
    digitar(j, "#form-registro input[name=limite_credito]", "1.234,56");
    // Marks the client as a supplier as well. The client box came already ticked, so the list must
    // show both roles in one cell, "Cliente, Fornecedor", and a search among clients must still
    // find the person.
    clicar(j, "#form-registro input[name=e_fornecedor]");
    // The phone row doesn't exist until the grid's add button is clicked, so this has to come
    // before typing the number. The selector includes the name of the child grid, which keeps it
    // apart from other grids in the same form.
    clicar(j, "[data-filho=telefones] .grade-adicionar");
    digitar(j, "[data-filho=telefones] tr.grade-linha input[name=numero]", "(11) 98888-7777");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    ASSERT_TRUE(esperar_js(j, linha_com("Mercearia Dois Irmãos")));
    EXPECT_EQ(js(j, linha_com("Mercearia Dois Irmãos") + ".children[1].textContent"), "\"12.345.678/0001-95\"");
    EXPECT_EQ(js(j, linha_com("Mercearia Dois Irmãos") + ".children[2].textContent"), "\"(11) 98888-7777\"");
    EXPECT_EQ(js(j, linha_com("Mercearia Dois Irmãos") + ".children[4].textContent"), "\"Cliente, Fornecedor\"");
    const json pessoas = api.chamar("listar_pessoas", json::array({"cliente", "Dois Irmãos", true}))["pessoas"];
    ASSERT_EQ(pessoas.size(), 1u);
    // The listing is used to find the id, and the full record is then fetched with it, since the
    // limit and the phones are checked on the complete person. The listing must return exactly one
    // match for the id to be the right one.
    const json p = api.chamar("obter_pessoa", json::array({pessoas[0]["id"]}))["pessoa"];
    EXPECT_DOUBLE_EQ(p["limite_credito"].get<double>(), 1234.56);
    // The document was typed with dots, slash and dash, and is stored with digits alone. The list
    // on the screen, checked above, shows it with the punctuation again, so formatting belongs to
    // the display and not to the stored value.
    EXPECT_EQ(p["cpf_cnpj"], "12345678000195");
    ASSERT_EQ(p["telefones"].size(), 1u);
    // Nobody chose a type for the phone: the new grid row supplied "Celular" by itself and it was
    // stored with the number.
    EXPECT_EQ(p["telefones"][0]["tipo"], "Celular");
    // Reaberta, a pessoa mostra o limite em reais e a linha de telefone gravada.
    clicar_na_linha(j, "Mercearia Dois Irmãos", ".acao-editar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=limite_credito]')"));
    EXPECT_EQ(valor(j, "#form-registro input[name=limite_credito]"), "1.234,56");
    EXPECT_EQ(valor(j, "[data-filho=telefones] tr.grade-linha input[name=numero]"), "(11) 98888-7777");
    capturar("formulario_pessoa.png");
    teclar("Escape");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));

    // Contrato: referência à pessoa, data em DD/MM/AAAA e itens na grade de filhos.
    abrir_tela(j, "cadastro:contratos", "Gerenciar Contratos");
    clicar(j, "#lista-novo");
    // The person options arrive after the form opens. Choosing before they are there would find no
    // matching option, so the test waits until one of them contains the client's name.
    ASSERT_TRUE(esperar_js(j, "Array.from(document.querySelectorAll('#form-registro select[name=pessoa_id] option'))"
                              ".some(function(o){return o.textContent.includes('Mercearia Dois Irmãos');})"));
    digitar(j, "#form-registro input[name=titulo]", "Manutenção mensal");
    // The option is found by the visible name and its value is what gets assigned, because the
    // field stores the id of the person and the test doesn't know it beforehand.
    js(j, "(function(){var s=document.querySelector('#form-registro select[name=pessoa_id]');"
          "s.value=Array.from(s.options).find(function(o){return o.textContent.includes('Mercearia');}).value;})();true");
    digitar(j, "#form-registro input[name=valor]", "350,00");
    // February 31 has the right shape but doesn't exist, so it tests more than the format. It is
    // left in the form while the items are filled in, and corrected after the refusal.
    digitar(j, "#form-registro input[name=data_inicio]", "31/02/2027");
    for (int i = 0; i < 2; ++i) clicar(j, "[data-filho=itens] .grade-adicionar");
    // Both rows have inputs with the same names, so the fields are looked up inside their own row
    // and not in the whole form. The small function takes the row, the field name and the value.
    // The prices use the Brazilian notation again: "1.050,00" has to be stored as 1050.
    js(j, "(function(){var l=document.querySelectorAll('[data-filho=itens] tr.grade-linha');"
          "var pôr=function(tr,n,v){tr.querySelector('[name='+n+']').value=v;};"
          "pôr(l[0],'descricao','Visita técnica');pôr(l[0],'preco_unitario','120,50');pôr(l[0],'quantidade_contratada','2');"
          "pôr(l[1],'descricao','Troca de filtro');pôr(l[1],'preco_unitario','1.050,00');pôr(l[1],'quantidade_contratada','1');})();true");
    // Data impossível nem vai ao sistema: a página diz o formato e nada é gravado.
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-erro').hidden === false"));
    EXPECT_NE(texto(j, "#form-erro").find("data inválida (use DD/MM/AAAA)"), std::string::npos) << texto(j, "#form-erro");
    // The zero count separates a refusal shown on the page from a contract stored in spite of the
    // message. The typed items remain in the form, and the second attempt saves them with just the
    // date changed.
    EXPECT_EQ(registros(api, "contratos").size(), 0u);
    digitar(j, "#form-registro input[name=data_inicio]", "05/01/2027");
    capturar("formulario_contrato.png");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')")) << texto(j, "#form-erro");
    ASSERT_TRUE(esperar_js(j, linha_com("Manutenção mensal")));
    EXPECT_NE(texto(j, "#lista-tabela tbody tr[data-id]").find("Mercearia Dois Irmãos"), std::string::npos)
        << "a coluna de referência mostra o nome, não o id";
    const json contratos = registros(api, "contratos");
    ASSERT_EQ(contratos.size(), 1u);
    // The first ten characters are the date part, so a time after it in the stored text doesn't
    // matter. "05/01/2027" is day first and must become "2027-01-05"; reading the month first
    // would give May 1.
    EXPECT_EQ(contratos[0]["data_inicio"].get<std::string>().substr(0, 10), "2027-01-05");
    EXPECT_DOUBLE_EQ(contratos[0]["valor"].get<double>(), 350.0);
    ASSERT_EQ(contratos[0]["itens"].size(), 2u) << contratos.dump();
    // The items are checked by position, which shows that the order of the grid rows was kept: the
    // visit is item 0 with quantity 2 and the filter is item 1 with price 1050.
    EXPECT_EQ(contratos[0]["itens"][1]["descricao"], "Troca de filtro");
    EXPECT_DOUBLE_EQ(contratos[0]["itens"][1]["preco_unitario"].get<double>(), 1050.0);
    EXPECT_DOUBLE_EQ(contratos[0]["itens"][0]["quantidade_contratada"].get<double>(), 2.0);
  });
}

// Shows how permissions shape the menu and what happens when they change, or the session ends,
// while the operator has a form open. Two bridges are used: admin, outside the window, keeps the
// administrator's session and changes the group, while the page stays logged in as the operator.
// Both work on the same database.
TEST(Telas, OperadorComGrupoRestritoSoVeOQueOGrupoDaEAsRecusasDeAcesso) {
  // Grupo e usuário preparados pelo administrador, noutra ponte.
  VevazoApi admin;
  ASSERT_EQ(admin.chamar("entrar", json::array({"admin", SENHA_ADMIN}))["ok"], true);
  const json g = admin.chamar("salvar_registro", json::array({"grupos_permissao",
                                                              {{"nome", "Estoquistas"}, {"permissoes_vevazo", "Produtos,Categorias"}}}));
  ASSERT_EQ(g["ok"], true) << g.dump();
  // The new group's id links the user to it, and is used again later to take a permission away.
  // The user is saved with primeiro_acesso false so that the login leads straight to the system,
  // without a change of password.
  const int64_t grupo = g["registro"]["id"].get<int64_t>();
  const json u = admin.chamar("salvar_registro", json::array({"usuarios",
                                                              {{"nome", "Joana Prado"}, {"login", "joana"}, {"senha", "joana123"},
                                                               {"primeiro_acesso", false}, {"grupo_permissao_id", grupo}}}));
  ASSERT_EQ(u["ok"], true) << u.dump();

  abrir_programa([&](Janela& j, VevazoApi&) {
    entrar(j, "joana", "joana123");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-tela=produtos]')"));
    // Controladas que o grupo dá ficam; as que ele não dá somem; as livres ficam para todos.
    for (const char* id : {"produtos", "cadastro:categorias", "movimentacoes_estoque", "inicio"})
      EXPECT_TRUE(existe(j, std::string("[data-tela=\"") + id + "\"]")) << id;
    // These screens depend on permissions the group doesn't have, so their menu entries must not
    // exist at all, which is stronger than being hidden. The wait for the products entry above has
    // already shown that the menu was built, so absence here isn't just a late menu.
    for (const char* id : {"cadastro:grupos_permissao", "cadastro:usuarios", "configuracao:empresa",
                           "pessoas:cliente", "pessoas:fornecedor", "cadastro:contratos", "cadastro:formas_pagamento"})
      EXPECT_FALSE(existe(j, std::string("[data-tela=\"") + id + "\"]")) << id;
    EXPECT_FALSE(existe(j, "[data-grupo=Contratos]")) << "grupo sem nenhuma tela permitida some inteiro";
    capturar("menu_restrito.png");

    // O grupo perde Produtos com a tela aberta: a gravação volta sem_permissao, a página avisa
    // e fica onde estava, com o formulário e o que foi digitado.
    abrir_tela(j, "produtos", "Gerenciar Produtos");
    // The record carries the id, so the existing group is updated and not duplicated. The new list
    // leaves out Produtos while the operator's window is still on that screen. Nothing tells the
    // page about it, and the new form still opens; the refusal comes when the save reaches the
    // system.
    ASSERT_EQ(admin.chamar("salvar_registro", json::array({"grupos_permissao",
                                                           {{"id", grupo}, {"permissoes_vevazo", "Categorias"}}}))["ok"],
              true);
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=codigo_barras]')"));
    digitar(j, "#form-registro input[name=codigo_barras]", "7890000000017");
    digitar(j, "#form-registro input[name=descricao]", "Pão de forma");
    digitar(j, "#form-registro input[name=preco]", "8,99");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#aviso.visivel[data-tipo=alerta]')"));
    EXPECT_NE(texto(j, "#aviso").find("Sem permissão"), std::string::npos) << texto(j, "#aviso");
    EXPECT_TRUE(form_aberto(j));
    EXPECT_EQ(valor(j, "#form-registro input[name=descricao]"), "Pão de forma");
    // The system screen must not have become hidden. A missing permission and a missing login are
    // handled differently: this one leaves the user where he was, while the lost session below
    // takes him to the login screen.
    EXPECT_FALSE(existe(j, "#tela-sistema[hidden]"));

    // A sessão acaba por fora: a próxima chamada volta requer_login e a página vai à entrada.
    js(j, "window.vevazo.api.sair();true");
    std::this_thread::sleep_for(300ms);
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tela-login').hidden === false"));
    EXPECT_FALSE(form_aberto(j)) << "o formulário some com o sistema";
    // De volta como administrador: o menu é o dele, completo.
    entrar(j, "admin", SENHA_ADMIN);
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-tela=\"cadastro:grupos_permissao\"]')"));
    EXPECT_TRUE(existe(j, "[data-tela=\"configuracao:empresa\"]"));
  });
}

// Situação fiscal: as bibliotecas achadas numa pasta (uma de verdade com a versão dela, um
// arquivo que não é biblioteca com o motivo, uma que falta) e uma pendência do cadastro corrigida
// ali mesmo, pelo campo que o esquema das configurações descreve.
TEST(Telas, SituacaoFiscalMostraAsBibliotecasECorrigeUmaPendencia) {
  // The process id in the folder name keeps runs at the same time from sharing files. The folder
  // gets one library that loads and one text file with a library's name, and lacks the others,
  // which produces the three situations checked in the table.
  const fs::path dlls = fs::temp_directory_path() / ("quelta_pagina_acbr_" + std::to_string(getpid()));
  fs::create_directories(dlls);
  fs::copy_file(fs::path(QUELTA_BUILD) / "lib" / "acbr" / "ACBrNFe64.dll", dlls / "ACBrNFe64.dll",
                fs::copy_options::overwrite_existing);
  std::ofstream(dlls / "ACBrPosPrinter64.dll") << "isto não é uma biblioteca";
  // The variable has to be set before the program opens so that the folder is in force when the
  // screen asks for the libraries. The last argument, 1, replaces a value that may already be in
  // the environment.
  setenv("QUELTA_ACBR_DIR", dlls.c_str(), 1);
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    // Creates the pending item on purpose by saving an empty state code. It is saved before the
    // screen is opened, so the list of warnings already includes it on the first load.
    ASSERT_EQ(api.chamar("salvar_configuracao", json::array({"empresa", {{"uf", ""}}}))["ok"], true);
    abrir_tela(j, "fiscal", "Situação fiscal");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tabela-bibliotecas')"));
    // This text is a script function without its call. The lines below append the arguments, for
    // example ('nfe',2), to read a cell by module and column. Column 2 tells whether the file was
    // found, and column 3 shows the version or, for a file that is not a library, that it doesn't
    // load.
    const std::string celula = "(function(m,c){return document.querySelector('#tabela-bibliotecas tr[data-modulo=\"'+m+'\"]')"
                               ".children[c].textContent;})";
    EXPECT_EQ(json::parse(js(j, celula + "('nfe',2)")), "Encontrada");
    EXPECT_EQ(json::parse(js(j, celula + "('nfe',3)")), "1.0.0.0-simulado");
    EXPECT_EQ(json::parse(js(j, celula + "('nfse',2)")), "Não encontrada");
    EXPECT_EQ(json::parse(js(j, celula + "('posprinter',3)")), "Não carrega");
    // Searching backwards from position 0 can match just at the start, so a result of 0 means the
    // text begins with this sentence. The rest of it is the reason given by the loader, which
    // varies between systems and isn't compared.
    EXPECT_EQ(texto(j, ".fiscal-erro-modulo[data-modulo=posprinter]").rfind("ACBrPosPrinter64.dll: Falha ao carregar ACBrPosPrinter64.dll: ", 0), 0u);

    ASSERT_TRUE(esperar_js(j, "document.querySelector('#avisos-fiscais li[data-campo=uf] .fiscal-corrigir')"));
    EXPECT_EQ(texto(j, "#avisos-fiscais li[data-campo=uf] .fiscal-aviso-detalhe"), "UF não preenchida.");
    capturar("situacao_fiscal.png");
    js(j, "document.querySelector('#tabela-bibliotecas').scrollIntoView();true");
    capturar("situacao_fiscal_bibliotecas.png");
    clicar(j, "#avisos-fiscais li[data-campo=uf] .fiscal-corrigir");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.fiscal-correcao input[name=uf]')"));
    digitar(j, ".fiscal-correcao input[name=uf]", "SP");
    // requestSubmit goes through the submit event and the form's validation, as pressing a button
    // would. Calling submit() would skip the page's handler, and the correction would not be sent
    // by it.
    js(j, "document.querySelector('.fiscal-correcao').requestSubmit();true");
    // The first half requires the list to be on the page again. Without it, the moment in which
    // the list is being redrawn would also satisfy "the item is gone", and the test could go on
    // before the correction was stored.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#avisos-fiscais') && "
                              "!document.querySelector('#avisos-fiscais li[data-campo=uf]')"));
    EXPECT_EQ(api.chamar("ler_configuracao", json::array({"empresa"}))["dados"]["uf"], "SP");
    // As outras pendências continuam na lista, cada uma com o seu campo.
    EXPECT_TRUE(existe(j, "#avisos-fiscais li[data-campo=cnpj] .fiscal-corrigir"));
  });
  // The environment belongs to the whole process, so the variable would otherwise reach the tests
  // that run after this one. The folder is removed afterwards with an error code, so a failure to
  // clean up doesn't throw.
  unsetenv("QUELTA_ACBR_DIR");
  std::error_code e;
  fs::remove_all(dlls, e);
}

// A janela com o título dado, esperando por ela até o prazo.
std::optional<unsigned long> achar_janela_em(std::chrono::milliseconds prazo, const std::string& titulo) {
  // The result of the wait itself is ignored, because w already tells the outcome: each try stores
  // what it found, and after the deadline it is still empty. The caller must check it before using
  // the window.
  std::optional<unsigned long> w;
  esperar([&] { return (w = achar_janela(titulo)).has_value(); }, prazo);
  return w;
}

// Fecha o diálogo nativo com esse título, como quem desiste dele, e dá tempo à página de reagir.
void desistir_do_dialogo(const std::string& titulo) {
  const auto d = achar_janela_em(20s, titulo);
  // A fatal check ends just this function, not the test that called it, so a dialog that doesn't
  // appear is reported and the caller goes on. The check also protects the dereference below.
  ASSERT_TRUE(d) << titulo;
  pedir_fechamento(*d);
  // Giving up on a dialog should leave the page as it was, so there is nothing to wait for. The
  // pause gives an unwanted error or change time to show up before the caller looks for it.
  std::this_thread::sleep_for(500ms);
}

// Backup feito e restaurado pela tela, com a confirmação e a cópia de segurança, e o agendamento
// gravado virando tarefas no crontab (de verdade, num spool provisório).
TEST(Telas, BackupFeitoERestauradoEAgendamentoQueAgenda) {
  // Both objects live until the end of the test, outside the function passed to abrir_programa.
  // The crontab has to be replaced before the schedule is saved, and the backup folder must still
  // exist when the copy is made and when it is restored.
  apoio::CrontabProvisorio cron;
  apoio::PastaTemporaria destino("quelta_pagina_backup_");
  fs::path banco;
  {
    // The session is opened just to learn which database file is in use, and ends with this block.
    // After that the file is written from outside by marcar and replaced by the restoration, and
    // no session of the test is left open on it.
    quelta::database::Sessao s = quelta::database::nova_sessao();
    banco = quelta::sistema::banco_em_uso(s);
  }
  auto marcar = [&](const std::string& v) {
    // Leaves exactly one row in a small table of the test's own, whatever was there before.
    // Reading it from a file tells which moment the file comes from: "antes" before the backup,
    // "depois" after it. The text goes into the SQL as it is, so it must not contain a single
    // quote.
    apoio::sqlite(banco, "CREATE TABLE IF NOT EXISTS marca(v TEXT); DELETE FROM marca; INSERT INTO marca VALUES('" + v + "')");
  };
  marcar("antes");
  abrir_programa([&](Janela& j, VevazoApi&) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "backup", "Backup");
    // A pasta pelo diálogo nativo, digitada como o usuário faria; fechar o diálogo não muda nada.
    const fs::path escolhida = "/tmp/qzpasta" + std::to_string(getpid() % 100000);
    fs::create_directories(escolhida);
    clicar(j, "#backup-escolher");
    {
      const auto d = achar_janela_em(20s, "Escolher pasta");
      ASSERT_TRUE(d);
      focar(*d);
      std::this_thread::sleep_for(700ms);
      // A primeira barra abre o campo de local do diálogo; o resto vai para ele, tecla a tecla.
      teclar("slash");
      std::this_thread::sleep_for(600ms);
      // The first character is dropped because its slash was already typed to open the location
      // field, and a slash is added at the end. The key for "/" goes by its name, "slash", while
      // letters and digits are their own key names. The short pause between keys keeps them in
      // order for the dialog.
      for (char ch : escolhida.string().substr(1) + "/") {
        teclar(ch == '/' ? "slash" : std::string(1, ch));
        std::this_thread::sleep_for(40ms);
      }
      std::this_thread::sleep_for(300ms);
      teclar("Return");
    }
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#backup-pasta').value === " + q(escolhida.string())))
        << valor(j, "#backup-pasta");
    // The folder was needed just for the dialog to accept it, so it is removed once the path has
    // reached the field. The backup itself goes to another folder, typed further down.
    fs::remove_all(escolhida);
    clicar(j, "#backup-escolher");
    desistir_do_dialogo("Escolher pasta");
    EXPECT_TRUE(existe(j, "#backup-erro[hidden]")) << texto(j, "#backup-erro");
    digitar(j, "#backup-pasta", destino.caminho().string());
    // The listener is installed before the click because progress events aren't repeated: one
    // fired earlier would be lost. The details are kept in a global variable of the page, so they
    // can be read after the backup ends.
    js(j, "window.progressoVisto=[];document.addEventListener('quelta:progresso-backup',function(e){window.progressoVisto.push(e.detail);});true");
    clicar(j, "#backup-executar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#backup-erro').dataset.tipo === 'sucesso'")) << texto(j, "#backup-erro");
    EXPECT_EQ(texto(j, "#backup-erro").rfind("Backup gerado em " + destino.caminho().string() + "/quelta_", 0), 0u);
    // O sistema avisa o progresso da cópia pela janela; o último aviso é o da cópia completa.
    const json visto = json::parse(js(j, "window.progressoVisto"));
    ASSERT_FALSE(visto.empty());
    EXPECT_EQ(visto.back()["copiadas"], visto.back()["total"]);
    // Together with the line above, this rules out a meaningless ending: copied equal to total
    // would also be true for 0 and 0. A total greater than zero shows that something was really
    // counted.
    EXPECT_GT(visto.back()["total"].get<int>(), 0);
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#backup-lista tr[data-caminho]').length === 1"));
    const std::string caminho = json::parse(js(j, "document.querySelector('#backup-lista tr[data-caminho]').dataset.caminho"));
    // The generated file is opened directly with SQLite, apart from the program. Finding "antes"
    // in it shows that it is a readable database with the content from the time of the backup.
    EXPECT_EQ(apoio::sqlite(caminho, "SELECT v FROM marca"), "antes");
    EXPECT_EQ(texto(j, "#backup-lista tr[data-caminho] .selo"), "Disponível");
    capturar("backup.png");

    // Changes the live database after the backup, so the two states can be told apart. After the
    // restoration, the live file must say "antes" again and the safety copy must say "depois",
    // which is the state that would otherwise be lost.
    marcar("depois");
    clicar(j, "#backup-lista tr[data-caminho] .acao-restaurar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    EXPECT_NE(texto(j, "#modal-mensagem").find("cópia de segurança"), std::string::npos);
    clicar(j, "#modal-confirmar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#backup-restauracao').hidden === false"));
    const std::string resultado = texto(j, "#backup-restauracao");
    EXPECT_EQ(resultado.rfind("Backup restaurado de " + caminho, 0), 0u) << resultado;
    EXPECT_NE(resultado.find("Feche e abra o sistema de novo"), std::string::npos) << resultado;
    EXPECT_EQ(apoio::sqlite(banco, "SELECT v FROM marca"), "antes");
    const auto inicio = resultado.find(banco.parent_path().string() + "/quelta_pre_restauracao_");
    ASSERT_NE(inicio, std::string::npos) << resultado;
    // Cuts the path of the safety copy out of the sentence. It starts where the known beginning of
    // the path was found and goes to the first ".db" after it; the 3 adds the length of ".db"
    // itself. For a start at 40 and ".db" at 90, the length is 90 + 3 - 40 = 53.
    const std::string copia = resultado.substr(inicio, resultado.find(".db", inicio) + 3 - inicio);
    EXPECT_EQ(apoio::sqlite(copia, "SELECT v FROM marca"), "depois");
    capturar("backup_restaurado.png");

    // Restaurar de um arquivo: depois da confirmação vem o diálogo de abrir; desistir nele não
    // restaura nada nem mostra erro.
    clicar(j, "#backup-restaurar-arquivo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    clicar(j, "#modal-confirmar");
    desistir_do_dialogo("Restaurar backup");
    // The result of the earlier restoration was showing here, so finding the box hidden means that
    // the new attempt cleared it and put nothing in its place. The marker is read again to make
    // sure the database wasn't touched.
    EXPECT_TRUE(existe(j, "#backup-restauracao[hidden]")) << texto(j, "#backup-restauracao");
    EXPECT_EQ(apoio::sqlite(banco, "SELECT v FROM marca"), "antes");

    // O agendamento: dias, horários e pasta; gravar cria uma tarefa por horário.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-agendamento input[name=dias_semanais][value=Quarta]')"));
    js(j, "document.querySelector('#form-agendamento input[name=ativo]').checked=true;"
          "for (const d of ['Segunda','Quarta']) document.querySelector('#form-agendamento input[name=dias_semanais][value='+d+']').checked=true;true");
    // The times are typed unevenly on purpose, with a one-digit hour and a space after the comma.
    // After saving, the field must show "08:00,18:30", so the page displays the normalised form
    // and not what was typed.
    digitar(j, "#form-agendamento input[name=horarios]", "8:00, 18:30");
    digitar(j, "#form-agendamento input[name=diretorio_destino]", destino.caminho().string());
    clicar(j, "#agendamento-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#agendamento-erro').dataset.tipo === 'sucesso'")) << texto(j, "#agendamento-erro");
    EXPECT_EQ(texto(j, "#agendamento-erro"), "Agendamento salvo: 2 tarefas criadas no agendador do sistema.");
    EXPECT_EQ(valor(j, "#form-agendamento input[name=horarios]"), "08:00,18:30");
    const std::string tarefas = cron.listar();
    // In a crontab line the minute comes first, then the hour, and the last of the five fields is
    // the weekday. 8:00 on Monday and Wednesday is "0 8 * * 1,3" and 18:30 is "30 18 * * 1,3". Two
    // days share one line, which is why two times make 2 tasks and not 4.
    EXPECT_NE(tarefas.find("0 8 * * 1,3 "), std::string::npos) << tarefas;
    EXPECT_NE(tarefas.find("30 18 * * 1,3 "), std::string::npos) << tarefas;
    js(j, "document.querySelector('#form-agendamento').scrollIntoView();true");
    capturar("backup_agendamento.png");

    // Sem nenhum dia marcado: a configuração fica gravada, a página é avisada e nenhuma tarefa fica.
    digitar(j, "#form-agendamento input[name=horarios]", "07:00");
    js(j, "document.querySelector('#form-agendamento input[name=dias_semanais][value=Segunda]').checked=false;"
          "document.querySelector('#form-agendamento input[name=dias_semanais][value=Quarta]').checked=false;true");
    // The two tasks of the previous save are still in the crontab at this point. The empty listing
    // below therefore shows that saving without days removes the old ones, besides creating none.
    clicar(j, "#agendamento-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#agendamento-erro').dataset.tipo === 'aviso'")) << texto(j, "#agendamento-erro");
    EXPECT_EQ(texto(j, "#agendamento-erro"),
              "Configuração salva, mas: Selecione ao menos um dia da semana para agendar o backup.");
    EXPECT_EQ(cron.listar(), "");
  });
}

// Tela de documentos: um orçamento de três itens montado na grade (produto achado pelo código e
// pelo nome), com os totais do sistema aparecendo enquanto se digita, gravado, enviado, aprovado
// e convertido (só o status muda, e ele fica só para leitura); um pedido convertido reaberto e
// editado; o filtro de status da lista e a lista das vendas do PDV.
std::string linha_item(int k) {
  // Returns the text of a script expression, not a row. It is looked up again each time it is
  // used, so it still works after the page rebuilds the grid. The index starts at zero, and the
  // row must exist already, or reading a property of it fails in the page.
  return "document.querySelectorAll('#doc-itens tr.grade-linha')[" + std::to_string(k) + "]";
}
void item_campo(Janela& j, int k, const std::string& campo, const std::string& v) {
  // Assigning a value by script doesn't fire the input event, so it is dispatched by hand; without
  // it the page wouldn't know that the totals have to be calculated again. It bubbles so that a
  // listener on an ancestor of the field also receives it.
  js(j, "(function(){var e=" + linha_item(k) + ".querySelector('[data-campo=" + campo + "] input');e.value=" + q(v) +
            ";e.dispatchEvent(new Event('input',{bubbles:true}));})();true");
}
void buscar_produto(Janela& j, int k, const std::string& termo) {
  // The search is started by the Enter key in the product field, which is why a keydown is sent
  // after the text. The callers then wait for the outcome: a description already filled in, or a
  // list of suggestions.
  js(j, "(function(){var e=" + linha_item(k) + ".querySelector('.doc-produto');e.value=" + q(termo) +
            ";e.dispatchEvent(new KeyboardEvent('keydown',{key:'Enter',bubbles:true}));})();true");
}
std::string status_do_form(Janela& j, const std::string& campo) {
  // Gives an empty text when the field isn't on the page, since the missing element is replaced by
  // an empty object and its missing value by ''. A comparison with the expected status then fails
  // normally, without an error while parsing the result.
  return json::parse(js(j, "(document.querySelector('#doc-form select[name=" + campo + "]')||{}).value||''")).get<std::string>();
}

// Goes through the generic document screen with a quotation and an order, checking the totals both
// on the page and in the stored record. The three products are created through api first, with
// names chosen so that "biscoito" finds two of them and "polvilho" just one. The database must
// have no quotations, orders or sales yet, because numbers and counts are compared exactly.
TEST(Telas, OrcamentoDeTresItensEnviadoAprovadoConvertidoEPedidoReabertoEEditado) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    for (auto [gtin, desc, preco] : {std::tuple{"2000000000015", "Refrigerante lata 350ml", "4,50"},
                                     std::tuple{"2000000000022", "Biscoito recheado", "3,33"},
                                     std::tuple{"2000000000039", "Biscoito de polvilho", "6,00"}})
      ASSERT_EQ(api.chamar("salvar_produto", json::array({{{"codigo_barras", gtin}, {"descricao", desc}, {"preco", preco}}}))["erro"], nullptr);

    abrir_tela(j, "documento:orcamentos", "Orçamentos");
    clicar(j, "#doc-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=cliente_nome]')"));
    digitar(j, "#doc-form input[name=cliente_nome]", "Mercearia Sol Nascente");
    // Item 1 pelo código de barras; item 2 pelo nome, escolhido entre as duas sugestões; item 3
    // também pelo nome, único.
    clicar(j, "#doc-item-novo");
    buscar_produto(j, 0, "2000000000015");
    ASSERT_TRUE(esperar_js(j, linha_item(0) + ".querySelector('[data-campo=descricao] input').value === 'Refrigerante lata 350ml'"));
    item_campo(j, 0, "quantidade", "2");
    clicar(j, "#doc-item-novo");
    // The word matches two products, so nothing is filled in and the page offers both as buttons.
    // The choice is made by the text of the button and not by its position, so the order of the
    // suggestions doesn't matter.
    buscar_produto(j, 1, "biscoito");
    ASSERT_TRUE(esperar_js(j, linha_item(1) + ".querySelectorAll('.doc-sugestoes button').length === 2"));
    js(j, "Array.from(" + linha_item(1) + ".querySelectorAll('.doc-sugestoes button')).find(function(b){"
          "return b.textContent.includes('recheado');}).click();true");
    ASSERT_TRUE(esperar_js(j, linha_item(1) + ".querySelector('[data-campo=descricao] input').value === 'Biscoito recheado'"));
    item_campo(j, 1, "quantidade", "1,5");  // 1,5 x 3,33 = 4,995 -> 5,00 pelo sistema
    clicar(j, "#doc-item-novo");
    buscar_produto(j, 2, "polvilho");
    ASSERT_TRUE(esperar_js(j, linha_item(2) + ".querySelector('[data-campo=descricao] input').value === 'Biscoito de polvilho'"));
    // The quantity of this item isn't typed; the expected total depends on it being 1, so the line
    // is worth 6,00 - 1,00 = 5,00.
    item_campo(j, 2, "desconto", "1");
    digitar(j, "#doc-form input[name=desconto]", "0,50");
    EXPECT_TRUE(esperar_js(j, linha_item(1) + ".querySelector('.doc-item-total').textContent === 'R$ 5,00'"))
        << js(j, linha_item(1) + ".querySelector('.doc-item-total').textContent");
    // The three lines are 2 x 4,50 = 9,00, then 5,00 after rounding, and 6,00 - 1,00 = 5,00. They
    // add up to 19,00, and the discount of the whole document, 0,50, leaves 18,50. Adding the
    // unrounded 4,995 instead would give 18,495, so the line is rounded before the sum.
    EXPECT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=total]').value === '18,50'"))
        << valor(j, "#doc-form input[name=total]");
    capturar("documento_orcamento.png");

    clicar(j, "#doc-salvar");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#doc-titulo')||{}).textContent === 'Orçamento 1'"));
    EXPECT_EQ(status_do_form(j, "status"), "Rascunho");
    // The three actions have to follow this order, because the button of one appears with the
    // status left by the previous one. The loop waits for the button, clicks it, and waits for the
    // new status before going on. Just the conversion stops to ask for confirmation.
    for (auto [acao, status] : {std::pair{"enviar", "Enviado"}, std::pair{"aprovar", "Aprovado"}, std::pair{"converter", "Convertido"}}) {
      ASSERT_TRUE(esperar_js(j, std::string("document.querySelector('#doc-acoes [data-acao=") + acao + "]')")) << acao;
      clicar(j, std::string("#doc-acoes [data-acao=") + acao + "]");
      if (std::string(acao) == "converter") {
        ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
        EXPECT_EQ(texto(j, "#modal-mensagem"), "Marcar este orçamento como convertido em nota?");
        clicar(j, "#modal-confirmar");
      }
      // The field is tested for existence first because the form can be off the page for a moment
      // while it is redrawn after the action. Reading the value of a missing element would be an
      // error in the script and not simply "not yet".
      ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-form select[name=status]') && "
                                "document.querySelector('#doc-form select[name=status]').value === " + q(status))) << acao;
    }
    // Convertido: só leitura, sem gravar, e só a ação que o status permite (cancelar).
    EXPECT_TRUE(existe(j, "#doc-travado"));
    EXPECT_FALSE(existe(j, "#doc-salvar"));
    EXPECT_EQ(js(j, "Array.from(document.querySelectorAll('#doc-acoes [data-acao]')).map(function(b){return b.dataset.acao;})"),
              R"(["cancelar"])");
    // The number 1 is the id of the document, which holds because this is the first quotation
    // stored. The values are compared as numbers here: 18.5 for the total and 5.0 for the rounded
    // line.
    const json orc = api.chamar("obter_documento", json::array({"orcamentos", 1}))["registro"];
    EXPECT_EQ(orc["status"], "Convertido");
    EXPECT_EQ(orc["total"], 18.5);
    EXPECT_EQ(orc["itens"].size(), 3u);
    EXPECT_EQ(orc["itens"][1]["total"], 5.0);
    EXPECT_EQ(api.chamar("listar_documentos", json::array({"pedidos"}))["registros"].size(), 0u);  // converter não cria nada
    capturar("documento_convertido.png");
    clicar(j, "#doc-cancelar");

    // O filtro de status da lista.
    ASSERT_EQ(api.chamar("salvar_documento", json::array({"orcamentos", {{"cliente_nome", "Outro"}}}))["ok"], true);
    // The second quotation was stored through api, so the page doesn't know about it. An input
    // event on the search field, with its text unchanged, makes the list load again and show both.
    js(j, "(function(){var s=document.querySelector('#doc-busca');s.dispatchEvent(new Event('input',{bubbles:true}));})();true");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#doc-tabela tbody tr[data-id]').length === 2"));
    js(j, "(function(){var s=document.querySelector('#doc-status');s.value='Convertido';s.dispatchEvent(new Event('change'));})();true");
    EXPECT_TRUE(esperar_js(j, "document.querySelectorAll('#doc-tabela tbody tr[data-id]').length === 1"));

    // Pedido convertido por fora, reaberto e editado na tela.
    json p = api.chamar("salvar_documento", json::array({"pedidos", {{"cliente_nome", "Bar do Zé"},
        {"itens", json::array({{{"descricao", "Gelo 5kg"}, {"quantidade", "2"}, {"preco_unitario", "12"}}})}}}));
    ASSERT_EQ(p["ok"], true) << p.dump();
    ASSERT_EQ(api.chamar("executar_acao_documento", json::array({"pedidos", p["registro"]["id"], "converter"}))["ok"], true);
    abrir_tela(j, "documento:pedidos", "Pedidos");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-tabela tbody tr[data-id]')"));
    js(j, "document.querySelector('#doc-tabela tbody tr[data-id]').dispatchEvent(new MouseEvent('dblclick',{bubbles:true}));true");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-travado')"));
    clicar(j, "#doc-acoes [data-acao=reabrir]");
    // The save button and the status are required together. The button shows that the form can be
    // edited again, and "Aberto" shows that reopening undid the conversion. Typing before that
    // would still hit the locked form.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-salvar') && document.querySelector('#doc-form select[name=status]').value === 'Aberto'"));
    // Changing the quantity from 2 to 3 at 12 each must bring the total to 36,00 before saving.
    // The same 36 is checked afterwards in the stored order.
    item_campo(j, 0, "quantidade", "3");
    digitar(j, "#doc-form textarea[name=observacao]", "Entregar gelado");
    EXPECT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=total]').value === '36,00'"));
    clicar(j, "#doc-salvar");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent === 'Documento salvo.'"));
    const json ped = api.chamar("obter_documento", json::array({"pedidos", p["registro"]["id"]}))["registro"];
    EXPECT_EQ(ped["status"], "Aberto");
    EXPECT_EQ(ped["observacao"], "Entregar gelado");
    EXPECT_EQ(ped["total"], 36.0);
    EXPECT_EQ(ped["itens"][0]["id"], p["registro"]["itens"][0]["id"]);  // a linha do item é a mesma
    capturar("documento_pedido_reaberto.png");
    clicar(j, "#doc-cancelar");

    // As vendas que o PDV gravou no mesmo arquivo.
    const std::string banco = std::string(getenv("LOCALAPPDATA")) + "/QueltaPDV/quelta_pdv.db";
    ASSERT_EQ(std::system(("sqlite3 '" + banco + "' \"INSERT INTO vendas (uuid, criado_em, alterado_em, numero, data, total, "
                           "forma_pagamento) VALUES ('v1', '2026-03-01 13:00:00.000000', '2026-03-01 13:00:00.000000', 41, "
                           "'2026-03-01 13:00:00.000000', 12.5, 'Pix')\"").c_str()), 0);
    abrir_tela(j, "vendas", "Vendas do PDV");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#vendas-tabela tbody tr[data-id]').length === 1"));
    EXPECT_NE(texto(j, "#vendas-tabela tbody tr[data-id]").find("R$ 12,50"), std::string::npos);
  });
}

// O administrador marca "Exigir troca de senha" para quem já está dentro: a ponte recusa a
// próxima operação (requer_troca_senha) e a página abre a troca de senha ali mesmo; trocada,
// o operador volta ao sistema e a tela abre.
TEST(Telas, TrocaDeSenhaExigidaComOOperadorDentro) {
  // This bridge belongs to the administrator and remains logged in beside the window. With it the
  // test can demand a new password from a user who is already inside, and later check the result
  // after the program has closed.
  VevazoApi admin;
  ASSERT_EQ(admin.chamar("entrar", json::array({"admin", SENHA_ADMIN}))["ok"], true);
  const json u = admin.chamar("salvar_registro", json::array({"usuarios",
                                                              {{"nome", "Bruno Lima"}, {"login", "bruno"}, {"senha", "bruno123"},
                                                               {"primeiro_acesso", false}}}));
  ASSERT_EQ(u["ok"], true) << u.dump();
  const int64_t bruno = u["registro"]["id"].get<int64_t>();

  abrir_programa([&](Janela& j, VevazoApi&) {
    entrar(j, "bruno", "bruno123");
    // Updates the existing user by id, sending the flag and nothing else. The operator's page
    // isn't notified, so the demand is noticed on the next operation, which is the opening of the
    // categories screen below.
    ASSERT_EQ(admin.chamar("salvar_registro", json::array({"usuarios", {{"id", bruno}, {"primeiro_acesso", true}}}))["ok"],
              true);
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-tela=\"cadastro:categorias\"]')"));
    clicar(j, "[data-tela=\"cadastro:categorias\"]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tela-troca-senha').hidden === false"));
    EXPECT_TRUE(js(j, "document.querySelector('#tela-sistema').hidden") == "true");
    capturar("troca_senha_exigida.png");
    // Fills in the current password, the new one and its confirmation, and submits through the
    // form's own event. The current password is still needed although the user is logged in.
    js(j, "document.querySelector('#troca-atual').value='bruno123';document.querySelector('#troca-nova').value="
          "'bruno-novo';document.querySelector('#troca-confirmacao').value='bruno-novo';"
          "document.querySelector('#form-troca-senha').requestSubmit();true");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tela-sistema').hidden === false"));
    abrir_tela(j, "cadastro:categorias", "Gerenciar Categorias");
  });
  // Logging in with the new password on another bridge shows that it was stored, and the flag
  // coming back false shows that the change cleared the demand. Otherwise the user would be asked
  // again at the next login.
  EXPECT_EQ(admin.chamar("entrar", json::array({"bruno", "bruno-novo"}))["primeiro_acesso"], false);
}

// Pelo quelta-console, como o PDV faria pela ponte: um caixa aberto num terminal, uma sangria e
// o fechamento cego com falta. A recusa sem tratamento não diz quanto era esperado; o histórico
// da gerência mostra a sessão com a diferença tratada, o caixa ainda aberto em destaque e os
// movimentos; a auditoria traz a diferença e o monitor o terminal.
json console(const std::vector<json>& chamadas) {
  std::string entrada;
  // The console reads one request per line, each an array with the operation name followed by its
  // arguments. The compact dump has no line breaks in it, so a request can't be split in two.
  for (const json& c : chamadas) entrada += c.dump() + "\n";
  const fs::path arquivo = fs::temp_directory_path() / ("quelta_console_caixa_" + std::to_string(getpid()));
  // The stream is a temporary, so the file is written and closed at the end of this statement.
  // That matters because the console opens it on the next one.
  std::ofstream(arquivo) << entrada;
  const std::string saida = apoio::executar(apoio::aspas_shell(std::string(QUELTA_BUILD) + "/quelta-console") +
                                            " < " + apoio::aspas_shell(arquivo.string()));
  fs::remove(arquivo);
  json respostas = json::array();
  std::istringstream linhas(saida);
  // Puts the replies in the order of the requests, one per non-empty line, so r[0] is the reply to
  // the login and r[1] the reply to the first real operation. A line that isn't JSON raises an
  // exception here and ends the test.
  for (std::string l; std::getline(linhas, l);)
    if (!l.empty()) respostas.push_back(json::parse(l));
  return respostas;
}

// Combines two sources in the same database: the console plays the cash register, and the window
// is the manager looking at the result. The early and late visits to the payment methods show the
// same form without and with a registered terminal, so the terminal must not be created before the
// first of them.
TEST(Telas, CaixaAbertoSangradoEFechadoNoCegoPeloConsoleApareceNoHistorico) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    // Sem PDV cadastrado, a forma de pagamento não oferece a restrição a PDVs selecionados.
    abrir_tela(j, "cadastro:formas_pagamento", "Gerenciar Formas de Pagamento");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#campo-escopo option[value=Todos]')"));
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-nome=terminais] .conjunto-vazio')"));
    EXPECT_FALSE(existe(j, "#campo-escopo option[value=Selecionar]"));
    clicar(j, "#form-cancelar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));

    // O PDV pela ponte, com o console: configuração, terminal, abertura, sangria e fechamento.
    const json entrar_console = json::array({"entrar", "admin", SENHA_ADMIN});
    // The login opens each batch, because each call to console starts a new process. The blind
    // closing is switched on before the cash session is opened, and the terminal's identifier is
    // sent with spaces and in lowercase to be checked later in the history.
    json r = console({entrar_console,
                      json::array({"salvar_configuracao", "parametros", {{"fechamento_cego", true}}}),
                      json::array({"salvar_registro", "terminais", {{"nome", "Frente"}, {"identificador", " pdv01 "}}})});
    ASSERT_EQ(r.size(), 3u) << r.dump();
    ASSERT_EQ(r[1]["ok"], true) << r[1].dump();
    ASSERT_EQ(r[2]["ok"], true) << r[2].dump();
    const int64_t terminal = r[2]["registro"]["id"];
    r = console({entrar_console, json::array({"abrir_caixa", "100,00", terminal})});
    ASSERT_EQ(r[1]["ok"], true) << r[1].dump();
    const int64_t caixa = r[1]["caixa"]["id"];
    EXPECT_FALSE(r[1]["caixa"].contains("saldo_dinheiro"));  // cego: o esperado não vai ao operador
    // The drawer should hold 100,00 - 30,00 = 70,00, and 65,00 is counted. The first closing gives
    // no treatment for the difference and is refused, which leaves the session open; the second
    // repeats the count with a treatment and a note, and closes with 65 - 70 = -5.
    r = console({entrar_console, json::array({"sangria_caixa", caixa, "30", "Depósito"}),
                 json::array({"fechar_caixa", caixa, "65,00"}),
                 json::array({"fechar_caixa", caixa, "65,00", "DescontarOperador", "Conferido às 18h"})});
    ASSERT_EQ(r.size(), 4u) << r.dump();
    EXPECT_EQ(r[1]["ok"], true) << r[1].dump();
    EXPECT_EQ(r[2]["erro"], "Há diferença no valor contado — escolha como tratá-la antes de fechar.");
    ASSERT_EQ(r[3]["ok"], true) << r[3].dump();
    EXPECT_DOUBLE_EQ(r[3]["diferenca"].get<double>(), -5.0);

    // Outro caixa do mesmo operador, ainda aberto: tem de aparecer em destaque.
    ASSERT_EQ(api.chamar("abrir_caixa", json::array({"0"}))["ok"], true);
    abrir_tela(j, "historico_caixas", "Histórico de caixas");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#tabela-caixas tbody tr[data-id]').length === 2"));
    EXPECT_EQ(texto(j, "#caixas-abertas .painel-valor"), "1");
    EXPECT_EQ(texto(j, "#caixas-com-diferenca .painel-valor"), "1");
    EXPECT_TRUE(existe(j, "#tabela-caixas tbody tr.caixa-aberta"));
    const std::string fechada = "#tabela-caixas tbody tr[data-id=\"" + std::to_string(caixa) + "\"]";
    // The row is picked by the id of the closed session, since the open one is in the same table.
    // Its cells show what was normalised or formatted: " pdv01 " became "PDV01", the shortfall has
    // the sign before the currency, and the treatment appears as a sentence and not as the key
    // that was sent.
    const json celulas = json::parse(js(j, "Array.from(document.querySelector(" + q(fechada) +
                                               ").children).map(function(td){return td.textContent;})"));
    EXPECT_EQ(celulas[1], "PDV01");
    EXPECT_EQ(celulas[5], "R$ 100,00");
    EXPECT_EQ(celulas[6], "R$ 65,00");
    EXPECT_EQ(celulas[7], "-R$ 5,00");
    EXPECT_EQ(celulas[8], "Descontar do operador");
    clicar(j, fechada);
    // The three movements are the opening, the withdrawal and the count at the closing. The last
    // one shows 65,00, the amount counted, and not the 70,00 that was expected.
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#tabela-movimentos tbody tr').length === 3"));
    EXPECT_EQ(js(j, "Array.from(document.querySelectorAll('#tabela-movimentos tbody tr')).map(function(tr){"
                    "return tr.children[1].textContent + ' ' + tr.children[4].textContent;})"),
              R"(["Abertura R$ 100,00","Sangria R$ 30,00","Fechamento (contado) R$ 65,00"])");
    capturar("historico_caixas.png");

    abrir_tela(j, "auditoria", "Auditoria");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#tabela-auditoria tbody tr').length === 1"));
    // The audit text is the one the system wrote, so it has a decimal point and the treatment's
    // key, unlike the history screen, which formats both for the reader. The missing amount is
    // given without a sign, since "falta" already says it.
    EXPECT_EQ(js(j, "document.querySelector('#tabela-auditoria tbody tr').children[6].textContent"),
              q("Caixa " + std::to_string(caixa) + ": falta de 5.00 tratada como DescontarOperador"));
    // O filtro de ação e uma data malformada, que o sistema recusa com a frase dele.
    js(j, "document.querySelector('#auditoria-acao').value='CupomCancelado';true");
    clicar(j, "#auditoria-filtrar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tabela-auditoria td.vazio')"));
    digitar(j, "#auditoria-inicio", "31/02/2026");
    clicar(j, "#auditoria-filtrar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#auditoria-erro').hidden === false"));
    capturar("auditoria.png");

    {  // um alerta interno pendente, que o monitor mostra e deixa resolver
      // The alert is written in a session of its own, and has to be committed before the monitor
      // is opened, or the page's queries wouldn't see it. The block ends the session right after
      // that.
      quelta::database::Sessao s = quelta::database::nova_sessao();
      quelta::sistema::registrar_alerta(s, "backup", "Backup atrasado", "O último backup tem 3 dias.");
      s.commit();
    }
    abrir_tela(j, "monitor", "Monitor de PDVs");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#tabela-monitor tbody tr[data-id]').length === 1"));
    EXPECT_EQ(js(j, "document.querySelector('#tabela-monitor tbody tr').children[3].textContent"), q("Nunca conectou"));
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tabela-alertas .alerta-resolver')"));
    EXPECT_NE(texto(j, "#tabela-alertas tbody tr").find("Backup atrasado"), std::string::npos);
    capturar("monitor_alertas.png");
    clicar(j, "#tabela-alertas .alerta-resolver");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tabela-alertas td.vazio')"));
    // Resolving an alert takes it out of the pending table but doesn't delete it. The call with
    // true still returns it, now marked as resolved.
    EXPECT_EQ(api.chamar("listar_alertas", json::array({true}))["alertas"][0]["resolvido"], true);

    // Com um PDV cadastrado, a forma de pagamento pode ser restrita a ele, escolhido pelo nome.
    abrir_tela(j, "cadastro:formas_pagamento", "Gerenciar Formas de Pagamento");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#campo-escopo option[value=Selecionar]')"));
    ASSERT_TRUE(esperar_js(j, "document.querySelector('input[name=terminais][value=\"" + std::to_string(terminal) + "\"]')"));
    EXPECT_TRUE(esperar_js(j, "document.querySelector('[data-nome=terminais]').textContent.includes('Frente')"));
    clicar(j, "#form-cancelar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));

    abrir_tela(j, "computador", "Resumo do computador");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-item=memoria] dd')"));
    EXPECT_NE(texto(j, "[data-item=sistema_operacional] dd"), "");
    capturar("resumo_computador.png");
  });
}

// Contas a receber pela tela: um título de 300,00 dividido em três (prévia do sistema), a primeira
// parcela baixada em parte e depois no restante com juros numa conta de caixa, e os saldos e o
// fluxo de caixa depois disso.
std::string linha_parcela(int k) {
  // Script text for the row at this position, counting from zero, in the table as it is at that
  // moment. When an instalment is settled and leaves the list, the same index means another one,
  // so a position can't be kept across a reload.
  return "document.querySelectorAll('#parcelas-tabela tbody tr[data-id]')[" + std::to_string(k) + "]";
}
std::string celula_parcela(int k, int coluna) {
  // Adds the column to the row expression, also counted from zero. In this table the test uses 7
  // for the open balance and 8 for the situation.
  return linha_parcela(k) + ".children[" + std::to_string(coluna) + "].textContent";
}

// One title is split, partly received, then settled with interest, and the same facts are checked
// on four other views: the filtered list, the generic document, the account balances and the cash
// flow. The numbers build on each other, so changing an amount here means working out the later
// ones again.
TEST(Telas, TituloEmTresParcelasBaixadoEmParteEDepoisNoRestoEOsSaldos) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    const json conta = api.chamar("salvar_registro", json::array({"contas_caixa", {{"nome", "Caixa da loja"}, {"saldo_inicial", "50,00"}}}));
    ASSERT_EQ(conta["ok"], true) << conta.dump();
    const int64_t conta_id = conta["registro"]["id"];

    abrir_tela(j, "parcelas:receber", "Contas a receber");
    clicar(j, "#parcelas-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#painel-titulo input[name=valor_total]')"));
    digitar(j, "#painel-titulo input[name=descricao]", "Venda a prazo 88");
    digitar(j, "#painel-titulo input[name=valor_total]", "300,00");
    digitar(j, "#painel-titulo input[name=quantidade_parcelas]", "3");
    digitar(j, "#painel-titulo input[name=primeiro_vencimento]", "10/01/2025");
    clicar(j, "#titulo-previa");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#titulo-parcelas tbody tr').length === 3"));
    // The due dates are 30 days apart and not on the same day of each month: January 10 plus 30
    // days is February 9, and 30 more is March 11. The value 300,00 divides evenly into three of
    // 100,00. The preview shows this before anything is created.
    EXPECT_EQ(json::parse(js(j, "Array.from(document.querySelectorAll('#titulo-parcelas tbody tr')).map(function(tr){"
                                "return tr.children[1].textContent + ' ' + tr.children[2].textContent;})")),
              json({"10/01/2025 R$ 100,00", "09/02/2025 R$ 100,00", "11/03/2025 R$ 100,00"}));
    capturar("financeiro_titulo_parcelado.png");
    clicar(j, "#titulo-criar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#painel-titulo') && "
                              "document.querySelectorAll('#parcelas-tabela tbody tr[data-id]').length === 3"));
    EXPECT_NE(texto(j, "#parcelas-totais").find("Saldo R$ 300,00"), std::string::npos) << texto(j, "#parcelas-totais");

    // Baixa parcial de 40,00 na conta de caixa.
    js(j, linha_parcela(0) + ".querySelector('[data-baixar]').click();true");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#painel-baixa input[name=valor_principal]') && "
                              "document.querySelector('#painel-baixa select[name=conta_caixa_id] option[value=\"" +
                              std::to_string(conta_id) + "\"]')"));
    EXPECT_EQ(valor(j, "#painel-baixa input[name=valor_principal]"), "100,00");  // o saldo como sugestão
    // The suggested amount is the whole balance, 100,00, and it is replaced by 40,00 to make the
    // receipt partial. The row must then show 100,00 - 40,00 = 60,00, and that is what the form
    // suggests the second time.
    digitar(j, "#painel-baixa input[name=valor_principal]", "40,00");
    js(j, "document.querySelector('#painel-baixa select[name=conta_caixa_id]').value='" + std::to_string(conta_id) + "';true");
    clicar(j, "#baixa-confirmar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#painel-baixa') && " + celula_parcela(0, 7) + " === 'R$ 60,00'"));
    // Just the start of the cell is compared, since the situation may be followed by more text in
    // the same cell.
    EXPECT_EQ(json::parse(js(j, celula_parcela(0, 8))).get<std::string>().rfind("Parcial", 0), 0u);
    capturar("financeiro_baixa_parcial.png");

    // O restante, com 2,00 de juros: a parcela sai das em aberto.
    js(j, linha_parcela(0) + ".querySelector('[data-baixar]').click();true");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#painel-baixa select[name=conta_caixa_id] option[value=\"" +
                              std::to_string(conta_id) + "\"]')"));
    EXPECT_EQ(valor(j, "#painel-baixa input[name=valor_principal]"), "60,00");
    // The interest is received on top of the principal. The 60,00 settles the instalment and the
    // 2,00 goes to the account, so the money that came in is 62,00 while the debt goes down by
    // 60,00.
    digitar(j, "#painel-baixa input[name=juros]", "2,00");
    js(j, "document.querySelector('#painel-baixa select[name=conta_caixa_id]').value='" + std::to_string(conta_id) + "';true");
    clicar(j, "#baixa-confirmar");
    // The list shows open instalments, so the settled one leaves and two remain, with 200,00 to
    // receive. After this, row 0 is another instalment, and the paid one has to be found through
    // the filter below.
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#painel-baixa') && "
                              "document.querySelectorAll('#parcelas-tabela tbody tr[data-id]').length === 2"));
    EXPECT_NE(texto(j, "#parcelas-totais").find("Saldo R$ 200,00"), std::string::npos) << texto(j, "#parcelas-totais");
    js(j, "var s=document.querySelector('#parcelas-situacao');s.value='liquidadas';s.dispatchEvent(new Event('change'));true");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#parcelas-tabela tbody tr[data-id]').length === 1 && " +
                              celula_parcela(0, 8) + " === 'Paga'"));

    // O título na tela genérica de documentos: a grade mostra as três parcelas com a situação
    // que as baixas deram.
    abrir_tela(j, "documento:titulos", "Contas a Pagar / Receber");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#doc-tabela tbody tr[data-id]').length === 1"));
    js(j, "document.querySelector('#doc-tabela tbody tr[data-id]').dispatchEvent(new MouseEvent('dblclick',{bubbles:true}));true");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#doc-itens tbody tr.grade-linha').length === 3"));
    EXPECT_EQ(json::parse(js(j, "Array.from(document.querySelectorAll('#doc-itens tbody tr.grade-linha')).map(function(tr){"
                                "return tr.querySelector('[data-campo=status] select').value;})")),
              json({"Paga", "Aberta", "Aberta"}));
    // One of the three instalments is paid and two are open, so the title as a whole is partly
    // paid. The status wasn't set by hand: it came from the receipts.
    EXPECT_EQ(status_do_form(j, "status"), "PagoParcial");
    capturar("financeiro_titulo_documento.png");
    clicar(j, "#doc-cancelar");

    abrir_tela(j, "saldos_contas", "Saldos das contas");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#saldos-tabela tbody tr[data-id]').length === 1"));
    // The cells are the name, the type, the opening balance, what came in, what went out and the
    // final balance. The receipts were 40,00 and 60,00 + 2,00, which make 102,00, and 50,00 +
    // 102,00 - 0,00 gives 152,00.
    EXPECT_EQ(json::parse(js(j, "Array.from(document.querySelector('#saldos-tabela tbody tr').children).map(function(td){"
                                "return td.textContent;})")),
              json({"Caixa da loja", "Caixa", "R$ 50,00", "R$ 102,00", "R$ 0,00", "R$ 152,00"}));
    EXPECT_EQ(texto(j, "#saldos-total"), "Saldo total R$ 152,00");
    capturar("financeiro_saldos.png");

    abrir_tela(j, "fluxo_caixa", "Fluxo de caixa");
    digitar(j, "#fluxo-de", "01/01/2025");
    digitar(j, "#fluxo-ate", "31/03/2025");
    // The change event is sent after both dates are in place, so the screen loads the complete
    // period. The two open instalments, February 9 and March 11, fall inside it and make the two
    // rows and the 200,00; the settled one from January is no longer counted as receivable.
    js(j, "document.querySelector('#fluxo-ate').dispatchEvent(new Event('change'));true");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#fluxo-tabela tbody tr').length === 2 && "
                              "document.querySelector('#fluxo-grafico polyline')"));
    EXPECT_NE(texto(j, "#fluxo-totais").find("A receber R$ 200,00"), std::string::npos) << texto(j, "#fluxo-totais");
    capturar("financeiro_fluxo.png");
  });
}

// Nota de entrada pela tela genérica de documentos: fornecedor escolhido, dois itens (um deles com
// produto achado pelo código de barras), gravada, escriturada depois da confirmação e travada; o
// estoque do produto e a movimentação que ela deixou. Um operador só com NFS-e tomadas vê a NFS-e
// no menu e não vê as notas.
TEST(Telas, NotaDeEntradaComDoisItensEscrituradaMoveOEstoque) {
  // In the first program run the administrator enters and posts an incoming invoice, and the stock
  // is checked afterwards. The second run, further down, is a new program with a restricted user,
  // on the same database.
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    const json f = api.chamar("salvar_pessoa", json::array({{{"nome_razao_social", "Distribuidora Serra Azul"}, {"e_fornecedor", true}}}));
    ASSERT_EQ(f["ok"], true) << f.dump();
    const int64_t fornecedor = f["pessoa"]["id"].get<int64_t>();
    // The product is created with stock control and without an initial quantity, so the balance
    // after posting comes entirely from the invoice.
    const json p = api.chamar("salvar_produto", json::array({{{"codigo_barras", "2000000000046"}, {"descricao", "Café torrado 500g"},
                                                            {"preco", "18,90"}, {"controla_estoque", true}}}));
    ASSERT_EQ(p["ok"], true) << p.dump();

    abrir_tela(j, "documento:notas_entrada", "NF-e de Entrada");
    clicar(j, "#doc-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=numero]')"));
    digitar(j, "#doc-form input[name=numero]", "8841");
    digitar(j, "#doc-form input[name=serie]", "1");
    const std::string sel = "document.querySelector('#doc-form select[name=fornecedor_id]')";
    // The supplier options are loaded after the form opens. Assigning the id before its option
    // exists would leave the field empty, so the wait is for that exact option.
    ASSERT_TRUE(esperar_js(j, sel + " && " + sel + ".querySelector('option[value=\"" + std::to_string(fornecedor) + "\"]')"));
    js(j, "(function(){var s=" + sel + ";s.value='" + std::to_string(fornecedor) + "';s.dispatchEvent(new Event('change',{bubbles:true}));})();true");
    clicar(j, "#doc-item-novo");
    buscar_produto(j, 0, "2000000000046");
    ASSERT_TRUE(esperar_js(j, linha_item(0) + ".querySelector('[data-campo=descricao] input').value === 'Café torrado 500g'"));
    item_campo(j, 0, "quantidade", "24");
    item_campo(j, 0, "valor_unitario", "11,25");
    clicar(j, "#doc-item-novo");
    // The second item has a description and no product, because it is a charge and not
    // merchandise. It adds to the total of the invoice, but there is no product whose stock it
    // could move.
    item_campo(j, 1, "descricao", "Frete de embalagens");
    item_campo(j, 1, "quantidade", "1");
    item_campo(j, 1, "valor_unitario", "15");
    item_campo(j, 1, "desconto", "2,50");
    // The items are 24 x 11,25 = 270,00 and 1 x 15,00 - 2,50 = 12,50, which add up to 282,50. The
    // total appears while typing, before the invoice is saved.
    EXPECT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=valor_total]').value === '282,50'"))
        << valor(j, "#doc-form input[name=valor_total]");
    capturar("nota_entrada.png");
    clicar(j, "#doc-salvar");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#doc-titulo')||{}).textContent === 'Nota de Entrada 8841'"))
        << texto(j, "#doc-titulo");
    EXPECT_EQ(status_do_form(j, "status"), "Rascunho");

    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-acoes [data-acao=escriturar]')"));
    clicar(j, "#doc-acoes [data-acao=escriturar]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    EXPECT_EQ(texto(j, "#modal-mensagem"), "Escriturar esta nota? O estoque dos itens será somado.");
    clicar(j, "#modal-confirmar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-form select[name=status]') && "
                              "document.querySelector('#doc-form select[name=status]').value === 'Escriturada'"));
    // Escriturada: só leitura e sem nenhuma ação.
    EXPECT_TRUE(existe(j, "#doc-travado"));
    EXPECT_FALSE(existe(j, "#doc-salvar"));
    EXPECT_FALSE(existe(j, "#doc-acoes [data-acao]"));
    // O fornecedor aparece pelo nome quando as escolhas chegam, não como "(registro N)".
    EXPECT_TRUE(esperar_js(j, "document.querySelector('#doc-form select[name=fornecedor_id]').selectedOptions[0]"
                              ".textContent.includes('Distribuidora Serra Azul')"))
        << js(j, "document.querySelector('#doc-form select[name=fornecedor_id]').selectedOptions[0].textContent");
    capturar("nota_entrada_escriturada.png");

    const json prod = api.chamar("obter_produto", json::array({p["produto"]["id"]}));
    // The stock is the 24 units of the first item, and one movement explains it, carrying the
    // number of the invoice as the reason. A second movement would mean that the posting was
    // applied twice.
    EXPECT_EQ(prod["produto"]["estoque"], 24.0) << prod.dump();
    const json movs = api.chamar("listar_movimentacoes", json::array({p["produto"]["id"]}));
    ASSERT_EQ(movs["movimentacoes"].size(), 1u) << movs.dump();
    EXPECT_EQ(movs["movimentacoes"][0]["tipo"], "Entrada");
    EXPECT_EQ(movs["movimentacoes"][0]["motivo"], "Nota de Entrada 8841");
    const json nota = api.chamar("listar_documentos", json::array({"notas_entrada"}))["registros"][0];
    EXPECT_EQ(nota["valor_total"], 282.5);
    EXPECT_EQ(nota["itens"].size(), 2u);
    clicar(j, "#doc-cancelar");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#doc-tabela tbody tr[data-id]').length === 1"));
    EXPECT_NE(texto(j, "#doc-tabela tbody tr[data-id]").find("Escriturada"), std::string::npos);
  });

  VevazoApi admin;
  ASSERT_EQ(admin.chamar("entrar", json::array({"admin", SENHA_ADMIN}))["ok"], true);
  // The group has a single permission, for service invoices received. The user in it must see the
  // service invoice screen, and none of the other three kinds of document in the menu.
  const json g = admin.chamar("salvar_registro", json::array({"grupos_permissao", {{"nome", "Tomadas"}, {"permissoes_vevazo", "NfseTomados"}}}));
  ASSERT_EQ(g["ok"], true) << g.dump();
  ASSERT_EQ(admin.chamar("salvar_registro", json::array({"usuarios", {{"nome", "Rui Tomé"}, {"login", "rui"}, {"senha", "rui12345"},
                                                          {"primeiro_acesso", false}, {"grupo_permissao_id", g["registro"]["id"]}}}))["ok"],
            true);
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "rui", "rui12345");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-tela=\"documento:nfse\"]')"));
    for (const char* id : {"documento:notas_entrada", "documento:notas_saida", "documento:cte"})
      EXPECT_FALSE(existe(j, std::string("[data-tela=\"") + id + "\"]")) << id;
    // Hiding a menu entry isn't enough, so the listing is also requested directly. The api here
    // runs under the login the page made, which is why the refusal is the one this user would get.
    EXPECT_EQ(api.chamar("listar_documentos", json::array({"notas_saida"}))["sem_permissao"], true);
    abrir_tela(j, "documento:nfse", "NFS-e");
    clicar(j, "#doc-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=valor_servicos]')"));
    // The operation is changed to the received kind before saving, since that is the part of the
    // service invoices the user's group covers. The change event bubbles so that the form reacts
    // as it would to a choice by hand.
    js(j, "(function(){var s=document.querySelector('#doc-form select[name=operacao]');s.value='Tomado';"
          "s.dispatchEvent(new Event('change',{bubbles:true}));})();true");
    digitar(j, "#doc-form input[name=valor_servicos]", "1.000,00");
    digitar(j, "#doc-form input[name=aliquota_iss]", "5");
    clicar(j, "#doc-salvar");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#doc-titulo')||{}).textContent === 'NFS-e 1'")) << texto(j, "#doc-titulo");
    // The tax is worked out by the system when saving: 5% of 1.000,00 is 50,00. The test never
    // types it, so the value in the field comes from the reply.
    EXPECT_TRUE(esperar_js(j, "document.querySelector('#doc-form input[name=valor_iss]').value === '50,00'"))
        << valor(j, "#doc-form input[name=valor_iss]");
    // As ações da NFS-e em rascunho: registrar, autorizar à mão e cancelar.
    EXPECT_EQ(js(j, "Array.from(document.querySelectorAll('#doc-acoes [data-acao]')).map(function(b){return b.dataset.acao;})"),
              R"(["registrar","autorizar","cancelar"])");
    capturar("nfse_tomada.png");
  });
}

// Uses a local mail server to test the connection from the settings tab and then to send a listing
// as a PDF. The server and its folder are created outside the program run, because the delivered
// message is opened after the window has closed.
TEST(Telas, EmailTestadoNaConfiguracaoEListagemEnviadaPorEmail) {
  apoio::PastaTemporaria tmp("quelta_pagina_email_");
  apoio::SmtpLocal smtp(tmp.caminho() / "caixa", apoio::ModoSmtp::Claro);
  abrir_programa([&](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    // Changes the stored mail settings through api, not through the form. The test uses it to
    // point the program at the local server, then at a port that doesn't answer, and back again. A
    // fatal check inside it ends just this small function.
    auto configurar = [&](int porta) {
      ASSERT_EQ(api.chamar("salvar_configuracao", json::array({"email", {{"smtp_host", "localhost"},
                {"smtp_porta", porta}, {"usar_ssl", false}, {"remetente", "loja@ex.com"}, {"ativo", true}}}))["ok"],
                true);
    };
    configurar(smtp.porta());
    abrir_tela(j, "configuracao:empresa", "Configurações");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.config-aba[data-aba=\"E-mail\"]')"));
    // O Testar só existe na aba do e-mail.
    EXPECT_FALSE(existe(j, "#email-testar"));
    clicar(j, ".config-aba[data-aba=\"E-mail\"]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#email-testar')"));
    clicar(j, "#email-testar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#aviso').textContent === 'Conexão estabelecida e autenticada. (localhost:" +
                              std::to_string(smtp.porta()) + ")'")) << texto(j, "#aviso");
    capturar("email_testar.png");
    // The settings change behind the open tab, and the error below names port 1, so the button
    // tests the stored settings and not those the page had loaded before.
    configurar(1);
    clicar(j, "#email-testar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#config-erro').hidden === false"));
    EXPECT_EQ(texto(j, "#config-erro"),
              "Não foi possível conectar em localhost:1. Verifique o endereço, a porta e se o firewall libera a saída.");
    // The working port is restored before going on, since the sending below uses the same stored
    // settings.
    configurar(smtp.porta());

    // A listagem como a tela mostra vai anexada em PDF.
    ASSERT_EQ(api.chamar("salvar_registro", json::array({"grupos_permissao", {{"nome", "Balcão da manhã"}}}))["ok"], true);
    abrir_tela(j, "cadastro:grupos_permissao", "Gerenciar Grupos de Permissão");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#lista-tabela tbody tr[data-id]').length >= 1"));
    clicar(j, "#lista-enviar-email");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#email-janela')"));
    EXPECT_EQ(valor(j, "#email-assunto"), "Gerenciar Grupos de Permissão");
    // One good recipient and one without an at sign are given, separated by a semicolon. The
    // message names the bad one and the window stays open. Nothing may go to the good one either,
    // which the count of delivered messages confirms at the end.
    digitar(j, "#email-para", "ana@ex.com; sem-arroba");
    clicar(j, "#email-enviar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#email-erro').hidden === false"));
    EXPECT_EQ(texto(j, "#email-erro"), "Endereço inválido: sem-arroba");
    digitar(j, "#email-para", "Conceição <ana@ex.com>");
    digitar(j, "#email-corpo", "Segue a lista de grupos.");
    capturar("email_enviar.png");
    clicar(j, "#email-enviar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#email-janela')")) << texto(j, "#email-erro");
    EXPECT_EQ(texto(j, "#aviso"), "E-mail enviado para Conceição <ana@ex.com>.");
  });
  // Exactly one message must have arrived. The connection test and the refused attempt also
  // involved the mail feature, and neither may deliver anything.
  ASSERT_EQ(smtp.mensagens().size(), 1u);
  const json m = apoio::ler_email(smtp.mensagens()[0], tmp.caminho());
  EXPECT_EQ(m["Subject"], "Gerenciar Grupos de Permissão");
  EXPECT_EQ(m["texto"], "Segue a lista de grupos.");
  ASSERT_EQ(m["anexos"].size(), 1u);
  EXPECT_EQ(m["anexos"][0]["tipo"], "application/pdf");
  // The file name is derived from the title of the screen: lowercase, hyphens for spaces, accents
  // kept. Just the beginning is compared, because something else follows the last hyphen.
  EXPECT_EQ(m["anexos"][0]["nome"].get<std::string>().rfind("gerenciar-grupos-de-permissão-", 0), 0u);
  // The dash as output makes pdftotext write to standard output, where the text can be captured.
  // Finding the group's name in it shows that the PDF holds the listing itself and not an empty
  // page.
  const std::string texto_pdf =
      apoio::executar("pdftotext " + apoio::aspas_shell(m["anexos"][0]["arquivo"].get<std::string>()) + " -");
  EXPECT_NE(texto_pdf.find("Balcão da manhã"), std::string::npos) << texto_pdf;
}

// A impressora do caixa pela tela: a porta escolhida entre as que a biblioteca enxerga, a página
// de teste, o cupom de uma venda da lista e o comprovante de um pedido aberto, todos chegando à
// porta (um arquivo, na impressora simulada); e a impressora que falha virando aviso.
std::string ler_arquivo(const fs::path& p) {
  // Read in binary so that the control bytes sent to a printer aren't changed. A file that doesn't
  // exist gives an empty text and no error, so the search that follows simply doesn't find what it
  // looks for.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Telas, ImpressoraConfiguradaTesteCupomDaVendaEComprovanteDoPedido) {
  // One folder holds the three files of the simulated printer: the port that receives the printed
  // text, the scenario that tells the library what to answer, and the diary of the calls it
  // received. The process id keeps simultaneous runs apart.
  const fs::path pasta = fs::temp_directory_path() / ("quelta_pagina_impressora_" + std::to_string(getpid()));
  fs::create_directories(pasta);
  const fs::path porta = pasta / "termica.txt", cenario = pasta / "cenario.ini", diario = pasta / "diario.txt";
  // The scenario makes the library report two ports in one text, separated by bars and ending with
  // one. The page must offer exactly two options, so the final bar doesn't count as a third, empty
  // port.
  std::ofstream(cenario) << "[POS_AcharPortas]\nportas = COM1|" << porta.string() << "|\n";
  // The three variables must be in place before the program opens, since they decide which library
  // is loaded and which files it uses. They are removed at the end because they hold for the whole
  // process.
  setenv("QUELTA_ACBR_DIR", (fs::path(QUELTA_BUILD) / "lib" / "acbr").c_str(), 1);
  setenv("QUELTA_ACBR_CENARIO", cenario.c_str(), 1);
  setenv("QUELTA_ACBR_DIARIO", diario.c_str(), 1);
  abrir_programa([&](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "configuracao:empresa", "Configurações");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.config-aba[data-aba=\"Impressora\"]')"));
    clicar(j, ".config-aba[data-aba=\"Impressora\"]");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#impressora-portas option').length === 2"));
    EXPECT_EQ(js(j, "Array.from(document.querySelectorAll('#impressora-portas option')).map(function(o){return o.value;})"),
              json::array({"COM1", porta.string()}).dump());
    js(j, "document.querySelector('.config-form input[name=ativo]').checked=true;true");
    // The port is copied from the second option offered, not from the variable in the test, so
    // what is saved is what the page listed. The number of columns is also changed, to 32, and
    // must come out printed on the test page.
    digitar(j, ".config-form input[name=porta]",
            json::parse(js(j, "document.querySelectorAll('#impressora-portas option')[1].value")).get<std::string>());
    digitar(j, ".config-form input[name=colunas]", "32");
    clicar(j, "#config-salvar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#aviso').textContent === 'Configurações salvas.'"));
    clicar(j, "#impressora-teste");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#impressora-teste-resultado').hidden === false"));
    EXPECT_EQ(texto(j, "#impressora-teste-resultado"), "Página de teste enviada para " + porta.string() + ".");
    js(j, "document.querySelector('#impressora-teste').scrollIntoView();true");
    capturar("impressora_teste.png");
    EXPECT_NE(ler_arquivo(porta).find("Colunas: 32"), std::string::npos);

    // O cupom de uma venda que o PDV gravou, pela lista das vendas.
    const std::string banco = std::string(getenv("LOCALAPPDATA")) + "/QueltaPDV/quelta_pdv.db";
    // A sale is added directly to the database of the cash register, as in the documents test,
    // with a number of its own. That number, 977, is looked for both in the notice on the page and
    // in the printed receipt.
    ASSERT_EQ(std::system(("sqlite3 '" + banco + "' \"INSERT INTO vendas (uuid, criado_em, alterado_em, numero, data, total, "
                           "forma_pagamento) VALUES ('v-impressa', '2026-03-02 13:00:00.000000', '2026-03-02 13:00:00.000000', "
                           "977, '2026-03-02 13:00:00.000000', 8, 'Dinheiro')\"").c_str()), 0);
    abrir_tela(j, "vendas", "Vendas do PDV");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#vendas-tabela tbody tr[data-id] [data-imprimir=venda]')"));
    // The print button is inside the row, and a click on the row has an effect of its own, which
    // is to open the items. The check below makes sure that printing doesn't also trigger it.
    clicar(j, "#vendas-tabela tbody tr[data-id] [data-imprimir=venda]");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent === " +
                              q("Cupom da venda 977 enviado para " + porta.string() + ".")));
    EXPECT_TRUE(existe(j, "#vendas-tabela tbody tr.venda-itens[hidden]")) << "imprimir não abre os itens";
    EXPECT_NE(ler_arquivo(porta).find("Venda 977"), std::string::npos);

    // A impressora que falha: aviso com a frase do operador, e a porta solta depois.
    std::ofstream(cenario, std::ios::trunc) << "[POS_Imprimir]\nretorno = -4\nmensagem = Sem papel\n";
    // The diary already has the calls of the successful prints. Removing it leaves just those of
    // the failed one, so the order compared below, print before release, belongs to this attempt.
    fs::remove(diario);
    clicar(j, "#vendas-tabela tbody tr[data-id] [data-imprimir=venda]");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent.indexOf('Falha ao imprimir em') === 0"));
    EXPECT_EQ(js(j, "document.querySelector('#aviso').dataset.tipo"), "\"alerta\"");
    capturar("impressora_falha.png");
    const std::string chamadas = ler_arquivo(diario);
    EXPECT_LT(chamadas.find("POS_Imprimir"), chamadas.find("POS_Desativar")) << chamadas;
    // Without the scenario the simulated printer stops failing, and the order's receipt below can
    // be printed normally on the same port.
    fs::remove(cenario);

    // O comprovante de um pedido aberto no formulário.
    json p = api.chamar("salvar_documento", json::array({"pedidos", {{"cliente_nome", "Empório Zazid"},
        {"itens", json::array({{{"descricao", "Farinha de trigo"}, {"quantidade", "2"}, {"preco_unitario", "7,25"}}})}}}));
    ASSERT_EQ(p["ok"], true) << p.dump();
    abrir_tela(j, "documento:pedidos", "Pedidos");
    // The row is found by the id returned when the order was saved. The id is a number, so its
    // dump gives plain digits that fit in the selector. Opening the form takes a double click, and
    // the print button belongs to the form, hence the wait for it.
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-tabela tbody tr[data-id=\"" + p["registro"]["id"].dump() + "\"]')"));
    js(j, "document.querySelector('#doc-tabela tbody tr[data-id=\"" + p["registro"]["id"].dump() +
              "\"]').dispatchEvent(new MouseEvent('dblclick',{bubbles:true}));true");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#doc-imprimir')"));
    clicar(j, "#doc-imprimir");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent === " +
                              q("Comprovante do pedido " + p["registro"]["numero"].dump() + " enviado para " + porta.string() + ".")));
    // The printed text is read after the notice appears, when the receipt has already been sent to
    // the port. The heading identifies the kind of receipt, and the client's name ties it to this
    // order.
    const std::string papel = ler_arquivo(porta);
    EXPECT_NE(papel.find("PEDIDO DE VENDA (DAV)"), std::string::npos);
    EXPECT_NE(papel.find("Cliente: Empório Zazid"), std::string::npos);
    capturar("impressora_pedido.png");
    clicar(j, "#doc-cancelar");
  });
  unsetenv("QUELTA_ACBR_DIR");
  unsetenv("QUELTA_ACBR_CENARIO");
  unsetenv("QUELTA_ACBR_DIARIO");
  std::error_code e;
  fs::remove_all(pasta, e);
}

// A tela da sincronização contra um PostgreSQL de verdade: o painel mostra o que está pendente,
// Testar confere a conexão e Sincronizar agora leva tudo, com o progresso avisado à página.
TEST(Telas, SincronizacaoTestaSincronizaEMostraOEstado) {
  // The server is declared first and lives until the end of the test, because it is used again
  // after the program closes to check what arrived. Its database has to be created before the
  // synchronisation tries to connect.
  apoio::PostgresTeste pg;
  pg.criar_banco("central");
  // libpq reads this variable to find the certificate authority it should accept. It points to the
  // one of the test server, so the encrypted connection can be verified against it.
  setenv("PGSSLROOTCERT", pg.raiz_ca().c_str(), 1);
  {
    quelta::database::Sessao s = quelta::database::nova_sessao();
    // Old settings are removed first, so the row created here is the single one. The commit has to
    // come before the program opens, otherwise the screen would read the settings without the
    // server.
    s.executar("DELETE FROM configuracoes_sincronizacao");
    auto c = s.novo("configuracoes_sincronizacao");
    c.definir("ativo", true);
    c.definir("host", "localhost");
    c.definir("porta", int64_t{pg.porta()});
    c.definir("banco", "central");
    c.definir("usuario", "postgres");
    c.definir("senha", pg.senha());
    c.definir("dispositivo", "caixa1");
    c.definir("intervalo_minutos", int64_t{60});
    s.commit();
  }
  abrir_programa([&](Janela& j, VevazoApi&) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "sincronizacao", "Sincronização");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#sinc-servidor').textContent !== ''"));
    EXPECT_EQ(texto(j, "#sinc-servidor"), "localhost:" + std::to_string(pg.porta()) + " — terminal caixa1");
    EXPECT_EQ(texto(j, "#sinc-ultima"), "Nunca");
    // Products are pending before anything has been typed, because the starting catalogue hasn't
    // been sent yet. This gives the synchronisation something to carry without preparing records
    // here.
    EXPECT_TRUE(existe(j, "#sinc-pendentes-tabelas tr[data-tabela=\"produtos\"]"));
    capturar("sincronizacao_antes.png");

    clicar(j, "#sinc-testar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#sinc-resultado').hidden === false"));
    // The sentence is compared up to the first digit of the server version, so it accepts any
    // version starting with 1 and doesn't depend on the rest of the number.
    EXPECT_EQ(texto(j, "#sinc-resultado").rfind("Conexão estabelecida e esquema conferido. PostgreSQL 1", 0), 0u)
        << texto(j, "#sinc-resultado");

    // The events are collected from before the click, as they aren't repeated. Phase and table are
    // joined in one text, such as "envio:produtos", so a single search can tell whether products
    // went through both the sending and the receiving phase.
    js(j, "window.fasesVistas=[];document.addEventListener('quelta:progresso-sincronizacao',"
          "function(e){window.fasesVistas.push(e.detail.fase+':'+e.detail.tabela);});true");
    clicar(j, "#sinc-agora");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#sinc-resultado').textContent.startsWith('Sincronizado')"))
        << texto(j, "#sinc-resultado");
    // The pending count is refreshed after the result sentence appears, so it needs a wait of its
    // own. Zero pending goes together with an empty table and a last synchronisation that no
    // longer says "Nunca".
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#sinc-pendentes').textContent === '0'")) << texto(j, "#sinc-pendentes");
    EXPECT_NE(texto(j, "#sinc-ultima"), "Nunca");
    EXPECT_EQ(js(j, "window.fasesVistas.includes('envio:produtos') && window.fasesVistas.includes('recebimento:produtos')"), "true");
    EXPECT_FALSE(existe(j, "#sinc-pendentes-tabelas tr"));
    capturar("sincronizacao_depois.png");
  });
  // Asks the central server directly, without passing through the program. psql prints a true
  // value as "t", so this confirms that products really arrived there.
  EXPECT_EQ(pg.psql("central", "SELECT count(*) > 0 FROM produtos"), "t");
  quelta::database::Sessao s = quelta::database::nova_sessao();
  // Removes the settings so that later work on the same database doesn't try to reach a server
  // that stops existing when this test ends.
  s.executar("DELETE FROM configuracoes_sincronizacao");
  s.commit();
}

}  // namespace
}  // namespace teste_janela
