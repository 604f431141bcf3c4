// Operações da cobrança: emissão de boletos (um, em lote, das parcelas), mudança de vencimento,
// as listas da tela de lote, as contas de cobrança e o PDF do boleto salvo onde o usuário pedir.
// Um id 0 vindo da página quer dizer "nenhum": todas as contas, todos os clientes, a conta padrão.
#include "api/areas.hpp"
#include "core/boleto/brcode.hpp"
#include "core/comum/arquivo.hpp"
#include "core/database/database.hpp"
#include "core/services/cobranca/boleto_service.hpp"
#include "core/services/sistema/email_service.hpp"

namespace quelta::api {

namespace {

namespace bs = boleto_service;
using database::Sessao;

// Shared by every operation that goes through registrar, so GravacaoArquivoError is declared even
// for those that write no file; only the two PDF operations reach arquivo::gravar, through
// salvar_pdf. ler_pix is registered apart because it declares BrCodeError instead.
std::vector<TipoErro> erros_cobranca() {
  return {erro<BoletoServiceError>(), erro<ArgumentoInvalidoError>(), erro<GravacaoArquivoError>()};
}

// A missing value and 0 both come out as nullopt, so the service calls receive one single form of
// "none": 0 gives nullopt, 7 gives 7. Only zero is folded; a negative number passes through
// unchanged.
std::optional<int64_t> id_ou_nenhum(const Chamada& c, const char* nome) {
  const std::optional<int64_t> v = c.args.inteiro_opcional(nome);
  if (!v || *v == 0) return std::nullopt;
  return v;
}

// The error text speaks of boletos, which is why the operation that receives parcel ids calls
// lista_de_ids directly with its own message.
std::vector<int64_t> ids_de(const Chamada& c, const char* nome) {
  return lista_de_ids(c.args[nome], "Lista de boletos inválida.");
}

// Pergunta onde salvar e grava o PDF; sem janela ninguém foi perguntado e nada é trocado.
Json salvar_pdf(Chamada& c, const std::string& sugestao, const std::string& bytes, Json extra = Json::object()) {
  const auto se_existir = c.estado.janela.load() ? arquivo::SeExistir::Substituir : arquivo::SeExistir::NovoNome;
  std::optional<std::string> caminho = c.perguntar_onde_salvar(sugestao);
  // Cancelling leaves before anything is written, and whatever the caller put in extra is dropped
  // with it.
  if (!caminho) return resposta_cancelada();
  // The path answered is the one gravar returns, not the one requested, because under NovoNome the
  // file may end up with another name.
  extra["caminho"] = arquivo::gravar(*caminho, bytes, se_existir).caminho;
  return resposta_ok(std::move(extra));
}

void registrar(Operacoes& t, std::string nome, std::vector<Parametro> parametros, Corpo corpo,
               std::string acao = "documento:boletos") {
  t.registrar({.nome = std::move(nome),
               .parametros = std::move(parametros),
               .acao = acao_fixa(std::move(acao)),
               .erros = erros_cobranca(),
               .corpo = std::move(corpo)});
}

}  // namespace

// The lambdas capture nothing, so a body depends only on its Chamada. Those that touch the
// database open their own Sessao, which ends with the call, and no session is shared between
// operations.
void operacoes_cobranca(Operacoes& t) {
  registrar(t, "emitir_boleto", {obrigatorio("boleto_id")}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    return mesclar(bs::emitir(s, c.args.inteiro("boleto_id")));
  });
  registrar(t, "alterar_vencimento_boleto", {obrigatorio("boleto_id"), obrigatorio("novo")}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    // The new due date is handed over as raw JSON, so reading and checking it is left to
    // alterar_vencimento, while the id is already converted to an integer here.
    return mesclar(bs::alterar_vencimento(s, c.args.inteiro("boleto_id"), c.args["novo"]));
  });
  registrar(t, "boletos_do_lote", {opcional("conta_id", 0)}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    // Resolved once so that both lists are filtered by the same account; with conta_id 0 both
    // receive nullopt.
    const auto conta = id_ou_nenhum(c, "conta_id");
    return resposta_ok({{"pendentes", bs::pendentes_de_emissao(s, conta)}, {"emitidos", bs::emitidos(s, conta)}});
  });
  registrar(t, "emitir_boletos_em_lote", {obrigatorio("ids")}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    return mesclar(bs::emitir_em_lote(s, ids_de(c, "ids")));
  });
  registrar(t, "parcelas_sem_boleto", {opcional("cliente_id", 0)}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    return resposta_ok({{"parcelas", bs::parcelas_sem_boleto(s, id_ou_nenhum(c, "cliente_id"))}});
  });
  registrar(t, "gerar_boletos_das_parcelas", {obrigatorio("parcelas"), opcional("conta_id", 0)},
            [](Chamada& c) -> Json {
              Sessao s = database::nova_sessao();
              const auto parcelas = lista_de_ids(c.args["parcelas"], "Lista de parcelas inválida.");
              // The two arguments follow different rules: the parcel list is required and fails
              // with its own message, while conta_id 0 becomes nullopt and leaves the choice of
              // account to gerar_em_lote.
              return mesclar(bs::gerar_em_lote(s, parcelas, id_ou_nenhum(c, "conta_id")));
            });
  // Passes "documento:remessas" in place of the default permission, so access to the boletos alone
  // does not open this list.
  registrar(
      t, "contas_de_cobranca", {},
      [](Chamada&) -> Json {
        Sessao s = database::nova_sessao();
        Json contas = Json::array();
        // Inactive accounts are left out, and only these four fields of the row are copied, so a
        // new column in the table does not reach the page until it is added here.
        for (const auto& r : s.consulta("contas_cobranca").onde("ativo", "=", true).ordenar("nome").todos())
          contas.push_back({{"id", r.id()}, {"nome", r.texto("nome")}, {"banco", r.texto("banco")},
                            {"layout", r.texto("layout")}});
        return resposta_ok({{"contas", contas}});
      },
      "documento:remessas");
  // O Pix copia e cola que o banco deu, lido e explicado campo a campo (não lê o banco de dados).
  t.registrar({.nome = "ler_pix",
               .parametros = {obrigatorio("payload")},
               .acao = acao_fixa("documento:boletos"),
               .erros = {erro<boleto::BrCodeError>(), erro<ArgumentoInvalidoError>()},
               .corpo = [](Chamada& c) -> Json {
                 // Format problems are data in the answer, not a failure: a payload that ler
                 // accepts is answered as ok even when "problemas" has entries, so the page has to
                 // look at that list too.
                 const boleto::BrCode b = boleto::brcode::ler(c.args.texto("payload"));
                 return resposta_ok({{"campos", boleto::brcode::para_json(b)},
                                     {"problemas", boleto::brcode::problemas_de_formato(b)}});
               }});
  registrar(t, "registrar_pix_boleto", {obrigatorio("boleto_id"), obrigatorio("payload")}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    return mesclar(bs::registrar_pix(s, c.args.inteiro("boleto_id"), c.args.texto("payload")));
  });
  registrar(t, "remover_pix_boleto", {obrigatorio("boleto_id")}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    return mesclar(bs::remover_pix(s, c.args.inteiro("boleto_id")));
  });
  // Os e-mails do cliente do boleto, para a tela oferecer a escolha antes de enviar.
  registrar(t, "emails_do_boleto", {obrigatorio("boleto_id")}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    auto b = s.obter("boletos", c.args.inteiro("boleto_id"));
    // A missing row is turned into a declared error before b is dereferenced below.
    if (!b) throw BoletoServiceError("Boleto " + std::to_string(c.args.inteiro("boleto_id")) + " não encontrado.");
    return resposta_ok({{"emails", bs::emails_do_cliente(s, *b)}});
  });
  registrar(t, "enviar_boleto_email", {obrigatorio("boleto_id"), opcional("para", "")}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    // Vários endereços num texto só ("a@x.com, b@y.com") viram um destinatário cada.
    const Json para = email::separar_destinatarios(c.args.texto("para"));
    // The address text is split before the service is called, so enviar_por_email receives the
    // recipients as JSON and never the raw text typed by the user.
    return mesclar(bs::enviar_por_email(s, c.args.inteiro("boleto_id"), para));
  });
  registrar(t, "enviar_boletos_em_lote", {obrigatorio("ids")}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    return mesclar(bs::enviar_em_lote(s, ids_de(c, "ids")));
  });
  registrar(t, "pdf_boleto", {obrigatorio("boleto_id")}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    const int64_t id = c.args.inteiro("boleto_id");
    // The PDF is built before the user is asked where to save it, so a failure while generating it
    // comes back without a dialog having been opened.
    std::string pdf = bs::gerar_pdf(s, id);
    return salvar_pdf(c, bs::nome_do_pdf(*s.obter("boletos", id)), pdf);
  });
  registrar(t, "pdf_boletos_em_lote", {obrigatorio("ids")}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    std::string pdf;
    // pdf is an output parameter filled with the bytes, while the returned JSON is the result of
    // the batch. That JSON travels on as extra, and salvar_pdf adds "caminho" to it, so the page
    // gets both in one answer.
    Json r = bs::pdf_em_lote(s, ids_de(c, "ids"), pdf);
    const std::string hoje = Data::hoje_local().br();
    // Takes day, month and year from the Brazilian date and skips the separators at positions 2
    // and 5, since a slash cannot be part of a file name: 05/03/2024 becomes 05032024, and the
    // suggestion is boletos-05032024.pdf.
    const std::string dia = hoje.substr(0, 2) + hoje.substr(3, 2) + hoje.substr(6, 4);
    return salvar_pdf(c, "boletos-" + dia + ".pdf", pdf, std::move(r));
  });
}

}  // namespace quelta::api
