// Operações fiscais: situação de NF-e/NFC-e e de NFS-e (nunca falham), avisos da configuração,
// o certificado (teste e escolha do arquivo), o status da SEFAZ e a emissão das notas de saída e
// das NFS-e (prévia, transmissão, consulta, cancelamento e o DANFE). Nenhuma resposta leva a
// senha do certificado nem o CSC; a senha digitada para uma chamada só vai à biblioteca.
#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/fiscal/emissao_fiscal.hpp"
#include "core/services/fiscal/fiscal_service.hpp"
#include "janela/janela.hpp"

namespace quelta::api {

namespace {

// Separate keys let an operator be granted one family of notes without the other. NOTAS guards the
// five nota operations and NFSE the four nfse ones.
const char* const NOTAS = "documento:notas_saida";
const char* const NFSE = "documento:nfse";

// Uma operação de emissão: a sessão dela, as duas falhas fiscais como resposta, o corpo.
template <typename F>
Operacao emissao(std::string nome, std::vector<Parametro> parametros, const char* acao, F corpo) {
  // Wraps corpo so that each emission operation supplies only its fields. corpo is captured by
  // value because the returned Operacao outlives this call, and a reference would dangle. The
  // wrapper is not mutable, so corpo must be callable as const.
  return {
      .nome = std::move(nome),
      .parametros = std::move(parametros),
      .acao = acao_fixa(acao),
      .erros = {erro<fiscal::FiscalIndisponivelError>(), erro<fiscal::FiscalError>()},
      .corpo = [corpo](Chamada& c) -> Json {
        // One session per call, lent to corpo by reference. It ends with the call, so corpo must
        // not keep it. resposta_ok is applied here, which is why the bodies below return bare
        // fields.
        database::Sessao s = database::nova_sessao();
        return resposta_ok(corpo(s, c.args));
      },
  };
}

}  // namespace

// The first operations are written out because their keys, errors or use of a session differ from
// what emissao fixes; the nine emission ones go through it.
void operacoes_fiscal(Operacoes& t) {
  t.registrar({
      .nome = "situacao_fiscal",
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok(fiscal::situacao(s));
      },
  });
  t.registrar({
      .nome = "situacao_fiscal_nfse",
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok(fiscal::situacao_nfse(s));
      },
  });
  // Unlike the two situation queries above, this one declares both fiscal errors, so it can answer
  // with a failure.
  t.registrar({
      .nome = "avisos_configuracao",
      .erros = {erro<fiscal::FiscalIndisponivelError>(), erro<fiscal::FiscalError>()},
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok(fiscal::avisos_configuracao(s));
      },
  });
  // Takes no parameters: the service has only the session to work from, and nothing typed on the
  // page reaches this test.
  t.registrar({
      .nome = "testar_certificado",
      .acao = acao_fixa("configuracao:empresa"),
      .erros = {erro<fiscal::FiscalIndisponivelError>(), erro<fiscal::FiscalError>()},
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok(fiscal::testar_certificado(s));
      },
  });
  // Only returns the chosen path; it opens no session and stores nothing, so saving the choice is
  // a separate step.
  t.registrar({
      .nome = "escolher_certificado",
      .acao = acao_fixa("configuracao:empresa"),
      .corpo = [](Chamada& c) -> Json {
        // The shared pointer is loaded once into a local, so the null check and the dialog use the
        // same value. Null means there is no window to show a dialog in, which is answered as an
        // error.
        janela::Janela* j = c.estado.janela.load();
        if (j == nullptr) return resposta_erro("Disponível apenas no aplicativo.");
        auto escolhido = j->escolher_arquivo("Certificado digital A1", {{"Certificado A1 (*.pfx;*.p12)", {"*.pfx", "*.p12"}},
                                                                        {"Todos os arquivos (*.*)", {"*"}}});
        // A dismissed dialog still answers ok, with caminho "". The page has to treat the empty
        // path as "nothing chosen" and not as a new value.
        return resposta_ok({{"caminho", escolhido.value_or("")}});
      },
  });
  // The model is text, "55" when omitted, and an omitted password goes to the service as an empty
  // string.
  t.registrar({
      .nome = "status_sefaz",
      .parametros = {opcional("modelo", "55"), opcional("senha", "")},
      .erros = {erro<fiscal::FiscalIndisponivelError>(), erro<fiscal::FiscalError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok(fiscal::status_servico(s, c.args.texto("modelo"), c.args.texto("senha")));
      },
  });

  // Shared descriptors, copied into each parameter list below, so the same argument has the same
  // name and default in every operation. Renaming one here also means changing the a.inteiro or
  // a.texto that reads it, since the bodies look arguments up by name.
  const Parametro nota = obrigatorio("nota_id"), nfse = obrigatorio("nfse_id"), senha = opcional("senha", "");
  // The preview is the one nota operation that takes no password.
  t.registrar(emissao("previa_nota", {nota}, NOTAS, [](database::Sessao& s, const Argumentos& a) -> Json {
    return {{"documento", fiscal::previa_documento(s, a.inteiro("nota_id"))}};
  }));
  t.registrar(emissao("transmitir_nota", {nota, senha}, NOTAS, [](database::Sessao& s, const Argumentos& a) -> Json {
    return fiscal::transmitir(s, a.inteiro("nota_id"), a.texto("senha"));
  }));
  t.registrar(emissao("consultar_nota", {nota, senha}, NOTAS, [](database::Sessao& s, const Argumentos& a) -> Json {
    return fiscal::consultar(s, a.inteiro("nota_id"), a.texto("senha"));
  }));
  // The justification is required but passed on as it came; no length or content is checked at
  // this level.
  t.registrar(emissao("cancelar_nota", {nota, obrigatorio("justificativa"), senha}, NOTAS,
                      [](database::Sessao& s, const Argumentos& a) -> Json {
                        return fiscal::cancelar(s, a.inteiro("nota_id"), a.texto("justificativa"), a.texto("senha"));
                      }));
  // Answers with the path of the PDF, not its bytes, so the page receives only a location.
  t.registrar(emissao("pdf_nota", {nota, senha}, NOTAS, [](database::Sessao& s, const Argumentos& a) -> Json {
    return {{"caminho", fiscal::pdf_documento(s, a.inteiro("nota_id"), a.texto("senha"))}};
  }));
  // From here on the key is NFSE and the id is nfse_id; the flow through emissao is the same as
  // for the notes above.
  t.registrar(emissao("previa_nfse", {nfse}, NFSE, [](database::Sessao& s, const Argumentos& a) -> Json {
    return {{"documento", fiscal::previa_documento_nfse(s, a.inteiro("nfse_id"))}};
  }));
  t.registrar(emissao("transmitir_nfse", {nfse, senha}, NFSE, [](database::Sessao& s, const Argumentos& a) -> Json {
    return fiscal::transmitir_nfse(s, a.inteiro("nfse_id"), a.texto("senha"));
  }));
  t.registrar(emissao("consultar_nfse", {nfse, senha}, NFSE, [](database::Sessao& s, const Argumentos& a) -> Json {
    return fiscal::consultar_nfse(s, a.inteiro("nfse_id"), a.texto("senha"));
  }));
  // The reason is called motivo here and justificativa in cancelar_nota. The page must send the
  // matching name, as both are required.
  t.registrar(emissao("cancelar_nfse", {nfse, obrigatorio("motivo"), senha}, NFSE,
                      [](database::Sessao& s, const Argumentos& a) -> Json {
                        return fiscal::cancelar_nfse(s, a.inteiro("nfse_id"), a.texto("motivo"), a.texto("senha"));
                      }));
}

}  // namespace quelta::api
