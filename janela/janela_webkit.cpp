// Janela em WebKitGTK 4.1 (GTK 3).
//
// Como a página fala com o programa: um script injetado no início de cada documento cria
// window.vevazo.api, um Proxy em que qualquer nome de operação é uma função que devolve uma
// promessa. A chamada recebe um número (id), guarda o par resolve/reject e vai como texto JSON
// {id, operacao, argumentos} pelo tratador de mensagens "vevazo" (postMessage). A resposta volta
// avaliando window.vevazo._resolver({id, ok, resposta | erro}) na página, com a resposta JSON
// escrita ali como literal: um script que é só uma chamada com um valor JSON o JavaScriptCore lê
// pelo leitor de JSON, sem compilar, e a resposta é lida uma vez só (como texto entre aspas ela
// era lida duas: o literal e depois o JSON.parse, e uma lista de 20.000 produtos levava 100 ms
// nisso). Não usamos a variante de tratador com resposta (…_with_reply): com o id o protocolo só
// precisa de "postar" e "avaliar script", o que qualquer web-view oferece (a do Windows inclusive).
//
// Estado privado: janela_ e vista_ valem enquanto a janela existe e só são tocados na thread da
// interface; destruida_ pode ser lido de qualquer thread. trabalhos_ conta as chamadas da
// página em andamento nas threads de trabalho; o destrutor espera a contagem zerar, drenando a
// fila da interface enquanto isso, porque as threads de trabalho voltam por ela (respostas,
// diálogos). dialogos_ guarda os diálogos abertos, respondidos como cancelados se a janela for
// destruída antes do usuário escolher.
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "core/comum/erros.hpp"
#include "core/comum/json_limitado.hpp"
#include "janela/janela.hpp"
#include "janela/recursos.hpp"

namespace quelta::janela {

namespace fs = std::filesystem;

namespace {

using json = nlohmann::json;

// Ponte do lado da página. Fica congelada para que nenhum script da página troque _resolver
// ou a própria api. "then" fica indefinido para que `await window.vevazo.api` não tome o Proxy
// por promessa.
constexpr const char* SCRIPT_PONTE = R"JS(
(function () {
  if (window.vevazo) return;
  var pendentes = new Map();
  var proximo = 1;
  function chamar(operacao, argumentos) {
    return new Promise(function (resolve, reject) {
      var id = proximo++;
      pendentes.set(id, { resolve: resolve, reject: reject });
      try {
        window.webkit.messageHandlers.vevazo.postMessage(
          JSON.stringify({ id: id, operacao: operacao, argumentos: argumentos }));
      } catch (e) {
        pendentes.delete(id);
        reject(e);
      }
    });
  }
  var api = new Proxy({}, {
    get: function (_alvo, nome) {
      if (typeof nome !== 'string' || nome === 'then') return undefined;
      return function () { return chamar(nome, Array.prototype.slice.call(arguments)); };
    }
  });
  function resolver(m) {
    var p = m && pendentes.get(m.id);
    if (!p) return;
    pendentes.delete(m.id);
    if (m.ok !== true) p.reject(new Error(String(m.erro)));
    else p.resolve(m.resposta);
  }
  Object.defineProperty(window, 'vevazo', {
    value: Object.freeze({ api: api, _resolver: resolver }),
    writable: false, configurable: false, enumerable: false
  });
})();
)JS";

struct Trabalhos {
  std::mutex mutex;
  std::condition_variable mudou;
  int ativos = 0;
};

struct Dialogo {
  std::promise<std::optional<std::string>> promessa;
  GtkFileChooserNative* nativo = nullptr;
  bool respondido = false;

  void responder(std::optional<std::string> caminho) {
    if (respondido) return;
    respondido = true;
    promessa.set_value(std::move(caminho));
  }
};

struct PedidoDialogo {
  GtkFileChooserAction acao;
  std::string titulo;
  std::string sugestao;
  std::vector<FiltroArquivo> filtros;
};

class JanelaWebkit final : public Janela {
 public:
  JanelaWebkit(const Parametros& parametros, Despachante despachante);
  ~JanelaWebkit() override;

  void executar() override;
  void ao_pedir_fechamento(std::function<bool()> permitir) override;
  void avaliar_script(const std::string& script) override;
  std::future<std::string> avaliar(const std::string& script) override;
  void minimizar() override;
  void destruir() override;
  bool destruida() const override { return destruida_.load(); }
  std::optional<std::string> perguntar_onde_salvar(const std::string& sugestao) override;
  std::optional<std::string> escolher_arquivo(const std::string& titulo,
                                              const std::vector<FiltroArquivo>& filtros) override;
  std::optional<std::string> escolher_pasta(const std::string& titulo) override;

 private:
  // Roda `tarefa` na thread da interface (na hora, se já estamos nela). Falso quando a janela
  // já está sendo desmontada e a tarefa não vai rodar.
  bool na_interface(std::function<void()> tarefa);
  void receber_mensagem(const std::string& texto);
  void responder_pagina(long long id, bool ok, const std::string& texto);
  std::optional<std::string> dialogo(PedidoDialogo pedido);
  void abrir_dialogo(const PedidoDialogo& pedido, std::shared_ptr<Dialogo> estado);
  void servir(WebKitURISchemeRequest* pedido);
  void ao_destruir();

  static gboolean ao_fechar(GtkWidget*, GdkEvent*, gpointer eu);
  static void ao_destruir_cb(GtkWidget*, gpointer eu);
  static void ao_mensagem(WebKitUserContentManager*, WebKitJavascriptResult* resultado, gpointer eu);
  static void ao_pedir_recurso(WebKitURISchemeRequest* pedido, gpointer eu);
  static gboolean ao_decidir(WebKitWebView*, WebKitPolicyDecision* decisao,
                             WebKitPolicyDecisionType tipo, gpointer eu);

  Parametros parametros_;
  Despachante despachante_;
  std::thread::id thread_interface_;
  GMainLoop* laco_ = nullptr;
  GtkWidget* janela_ = nullptr;
  WebKitWebView* vista_ = nullptr;
  std::atomic<bool> destruida_{false};
  std::function<bool()> permitir_fechar_;
  std::vector<std::shared_ptr<Dialogo>> dialogos_;
  std::shared_ptr<Trabalhos> trabalhos_ = std::make_shared<Trabalhos>();
  std::mutex mutex_fila_;
  bool desmontando_ = false;
};

bool JanelaWebkit::na_interface(std::function<void()> tarefa) {
  std::lock_guard trava(mutex_fila_);
  // A checagem e o envio ficam sob a mesma trava que o destrutor usa para marcar a desmontagem:
  // o que foi enviado antes disso está na fila quando ele a drena pela última vez.
  if (desmontando_) return false;
  auto* copia = new std::function<void()>(std::move(tarefa));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer dado) -> gboolean {
        (*static_cast<std::function<void()>*>(dado))();
        return G_SOURCE_REMOVE;
      },
      copia, [](gpointer dado) { delete static_cast<std::function<void()>*>(dado); });
  return true;
}

JanelaWebkit::JanelaWebkit(const Parametros& parametros, Despachante despachante)
    : parametros_(parametros),
      despachante_(std::move(despachante)),
      thread_interface_(std::this_thread::get_id()) {
  if (!gtk_init_check(nullptr, nullptr)) {
    throw FalhaExternaError("Não foi possível iniciar a interface gráfica.");
  }
  if (parametros_.pasta_ui.empty()) parametros_.pasta_ui = pasta_ui_ao_lado_do_executavel();
  std::error_code erro;
  const fs::path pasta = fs::weakly_canonical(parametros_.pasta_ui, erro);
  if (!erro) parametros_.pasta_ui = pasta;

  laco_ = g_main_loop_new(nullptr, FALSE);

  // Sem aceleração gráfica (máquina virtual, Xvfb) o caminho dmabuf do WebKit deixa a página em
  // branco; o caminho comum pinta em qualquer máquina, e telas de formulário não precisam de GPU.
  // Quem definir a variável por conta própria manda nela (sem sobrescrever).
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);

  // Contexto próprio por janela: o esquema "quelta" e as regras de segurança valem só aqui.
  WebKitWebContext* contexto = webkit_web_context_new();
  if (geteuid() == 0) {
    // Como root (CI, contêiner) a sandbox do processo da página não sobe; só nesse caso ela
    // é desligada. Para um usuário comum vale o padrão da biblioteca.
    webkit_web_context_set_sandbox_enabled(contexto, FALSE);
  }
  webkit_web_context_register_uri_scheme(contexto, ESQUEMA, &JanelaWebkit::ao_pedir_recurso, this,
                                         nullptr);
  WebKitSecurityManager* seguranca = webkit_web_context_get_security_manager(contexto);
  webkit_security_manager_register_uri_scheme_as_secure(seguranca, ESQUEMA);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(seguranca, ESQUEMA);

  WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
  WebKitUserScript* ponte = webkit_user_script_new(
      SCRIPT_PONTE, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(conteudo, ponte);
  webkit_user_script_unref(ponte);
  g_signal_connect(conteudo, "script-message-received::vevazo", G_CALLBACK(&JanelaWebkit::ao_mensagem),
                   this);
  webkit_user_content_manager_register_script_message_handler(conteudo, "vevazo");

  vista_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto,
                                        "user-content-manager", conteudo, nullptr));
  g_object_unref(conteudo);
  g_object_unref(contexto);
  g_signal_connect(vista_, "decide-policy", G_CALLBACK(&JanelaWebkit::ao_decidir), this);
  // O menu de contexto do navegador (Voltar, Recarregar) não cabe num programa de balcão:
  // fica só em campos editáveis e sobre texto selecionado, onde recortar, copiar e colar servem.
  g_signal_connect(vista_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* alvo,
                                  gpointer) -> gboolean {
                     const bool util = webkit_hit_test_result_context_is_editable(alvo) ||
                                       webkit_hit_test_result_context_is_selection(alvo);
                     return util ? FALSE : TRUE;
                   }),
                   nullptr);

  janela_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* janela = GTK_WINDOW(janela_);
  gtk_window_set_title(janela, parametros_.titulo.c_str());
  gtk_window_set_default_size(janela, parametros_.largura, parametros_.altura);
  GdkGeometry geometria{};
  geometria.min_width = parametros_.largura_minima;
  geometria.min_height = parametros_.altura_minima;
  gtk_window_set_geometry_hints(janela, nullptr, &geometria, GDK_HINT_MIN_SIZE);
  // Ícone ausente ou ilegível não impede a janela; fica o ícone padrão do sistema.
  const std::string icone = (parametros_.pasta_ui / parametros_.icone).string();
  gtk_window_set_icon_from_file(janela, icone.c_str(), nullptr);
  if (parametros_.maximizada) gtk_window_maximize(janela);
  gtk_container_add(GTK_CONTAINER(janela_), GTK_WIDGET(vista_));
  g_signal_connect(janela_, "delete-event", G_CALLBACK(&JanelaWebkit::ao_fechar), this);
  g_signal_connect(janela_, "destroy", G_CALLBACK(&JanelaWebkit::ao_destruir_cb), this);

  const std::string endereco = std::string(ORIGEM_PAGINA) + parametros_.pagina;
  webkit_web_view_load_uri(vista_, endereco.c_str());
  gtk_widget_show_all(janela_);
}

JanelaWebkit::~JanelaWebkit() {
  if (janela_ != nullptr) gtk_widget_destroy(janela_);
  // Chamadas da página ainda em andamento usam this; elas voltam pela fila da interface, que
  // precisa continuar andando enquanto esperamos.
  for (;;) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::unique_lock trava(trabalhos_->mutex);
    if (trabalhos_->mudou.wait_for(trava, std::chrono::milliseconds(10),
                                   [&] { return trabalhos_->ativos == 0; })) {
      break;
    }
  }
  {
    std::lock_guard trava(mutex_fila_);
    desmontando_ = true;
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_main_loop_unref(laco_);
}

void JanelaWebkit::executar() {
  if (destruida_) return;
  g_main_loop_run(laco_);
}

void JanelaWebkit::ao_pedir_fechamento(std::function<bool()> permitir) {
  permitir_fechar_ = std::move(permitir);
}

gboolean JanelaWebkit::ao_fechar(GtkWidget*, GdkEvent*, gpointer eu) {
  auto* self = static_cast<JanelaWebkit*>(eu);
  if (!self->permitir_fechar_) return FALSE;
  try {
    return self->permitir_fechar_() ? FALSE : TRUE;  // TRUE interrompe o fechamento
  } catch (...) {
    // Falha ao perguntar não fecha a janela: o fechamento só acontece confirmado.
    return TRUE;
  }
}

void JanelaWebkit::ao_destruir_cb(GtkWidget*, gpointer eu) { static_cast<JanelaWebkit*>(eu)->ao_destruir(); }

void JanelaWebkit::ao_destruir() {
  janela_ = nullptr;
  vista_ = nullptr;
  destruida_ = true;
  // Diálogos abertos morrem com a janela; quem esperava recebe "cancelado".
  auto abertos = std::move(dialogos_);
  dialogos_.clear();
  for (auto& d : abertos) {
    d->responder(std::nullopt);
    // nativo é zerado antes de destruir: se a destruição emitir "response", o tratador vê o
    // diálogo já sem dono e não solta a referência uma segunda vez.
    if (GtkFileChooserNative* nativo = std::exchange(d->nativo, nullptr); nativo != nullptr) {
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(nativo));
      g_object_unref(nativo);
    }
  }
  g_main_loop_quit(laco_);
}

void JanelaWebkit::avaliar_script(const std::string& script) {
  na_interface([this, script] {
    if (vista_ == nullptr) return;
    webkit_web_view_evaluate_javascript(vista_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  });
}

std::future<std::string> JanelaWebkit::avaliar(const std::string& script) {
  auto promessa = std::make_shared<std::promise<std::string>>();
  auto futuro = promessa->get_future();
  auto sem_janela = [promessa] {
    promessa->set_exception(std::make_exception_ptr(FalhaExternaError("A janela já foi fechada.")));
  };
  const bool enviado = na_interface([this, script, promessa, sem_janela] {
    if (vista_ == nullptr) {
      sem_janela();
      return;
    }
    webkit_web_view_evaluate_javascript(
        vista_, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* origem, GAsyncResult* resultado, gpointer dado) {
          std::unique_ptr<std::shared_ptr<std::promise<std::string>>> p(
              static_cast<std::shared_ptr<std::promise<std::string>>*>(dado));
          GError* erro = nullptr;
          JSCValue* valor =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(origem), resultado, &erro);
          if (valor == nullptr) {
            std::string mensagem = erro != nullptr ? erro->message : "Falha ao avaliar o script.";
            if (erro != nullptr) g_error_free(erro);
            (*p)->set_exception(std::make_exception_ptr(FalhaExternaError(mensagem)));
            return;
          }
          std::string texto = "null";
          if (!jsc_value_is_undefined(valor)) {
            if (char* j = jsc_value_to_json(valor, 0); j != nullptr) {
              texto = j;
              g_free(j);
            }
          }
          g_object_unref(valor);
          (*p)->set_value(texto);
        },
        new std::shared_ptr<std::promise<std::string>>(promessa));
  });
  if (!enviado) sem_janela();
  return futuro;
}

void JanelaWebkit::minimizar() {
  na_interface([this] {
    if (janela_ != nullptr) gtk_window_iconify(GTK_WINDOW(janela_));
  });
}

void JanelaWebkit::destruir() {
  na_interface([this] {
    if (janela_ != nullptr) gtk_widget_destroy(janela_);
  });
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void JanelaWebkit::ao_mensagem(WebKitUserContentManager*, WebKitJavascriptResult* resultado, gpointer eu) {
  auto* self = static_cast<JanelaWebkit*>(eu);
  // Só a nossa página fala com a ponte; a navegação para fora dela já é barrada em ao_decidir.
  const char* endereco = self->vista_ != nullptr ? webkit_web_view_get_uri(self->vista_) : nullptr;
  if (endereco == nullptr || !g_str_has_prefix(endereco, ORIGEM_PAGINA)) return;
  JSCValue* valor = webkit_javascript_result_get_js_value(resultado);
  if (!jsc_value_is_string(valor)) return;
  char* texto = jsc_value_to_string(valor);
  std::string mensagem = texto != nullptr ? texto : "";
  g_free(texto);
  self->receber_mensagem(mensagem);
}
G_GNUC_END_IGNORE_DEPRECATIONS

void JanelaWebkit::receber_mensagem(const std::string& texto) {
  // A profundidade é limitada enquanto o texto é lido: o que passa do limite é descartado sem ser
  // montado (um pedido com milhares de níveis derrubaria o processo na cópia ou destruição
  // recursiva da árvore) e a chamada é recusada pelo id, que fica no primeiro nível.
  bool fundo_demais = false;
  const json mensagem = json::parse(
      texto,
      [&fundo_demais](int profundidade, json::parse_event_t evento, json&) {
        if ((evento == json::parse_event_t::object_start || evento == json::parse_event_t::array_start) &&
            profundidade >= static_cast<int>(quelta::PROFUNDIDADE_MAXIMA_JSON)) {
          fundo_demais = true;
          return false;
        }
        return true;
      },
      false);
  if (!mensagem.is_object() || !mensagem.contains("id") || !mensagem["id"].is_number_integer()) {
    return;  // sem id não há promessa a responder
  }
  const long long id = mensagem["id"].get<long long>();
  if (fundo_demais) {
    responder_pagina(id, false, "O pedido tem listas ou mapas aninhados além de " +
                                    std::to_string(quelta::PROFUNDIDADE_MAXIMA_JSON) +
                                    " níveis e foi recusado.");
    return;
  }
  if (!mensagem.contains("operacao") || !mensagem["operacao"].is_string()) {
    responder_pagina(id, false, "Operação inválida.");
    return;
  }
  std::string operacao = mensagem["operacao"].get<std::string>();
  std::string argumentos = "[]";
  if (mensagem.contains("argumentos") && mensagem["argumentos"].is_array()) {
    argumentos = mensagem["argumentos"].dump();
  }

  auto trabalhos = trabalhos_;
  {
    std::lock_guard trava(trabalhos->mutex);
    ++trabalhos->ativos;
  }
  // Uma thread por chamada: uma operação longa (cópia de segurança, sincronização) ou à espera
  // de um diálogo não segura as outras. O destrutor espera todas terminarem.
  std::thread([this, trabalhos, id, operacao = std::move(operacao), argumentos = std::move(argumentos)] {
    bool ok = true;
    std::string resposta;
    try {
      resposta = despachante_(operacao, argumentos);
    } catch (const std::exception& e) {
      ok = false;
      resposta = e.what();
    } catch (...) {
      ok = false;
      resposta = "Falha inesperada na operação.";
    }
    responder_pagina(id, ok, resposta);
    std::lock_guard trava(trabalhos->mutex);
    --trabalhos->ativos;
    trabalhos->mudou.notify_all();
  }).detach();
}

void JanelaWebkit::responder_pagina(long long id, bool ok, const std::string& texto) {
  // Com ok, a resposta vai como literal, mas só depois de conferida como JSON: JSON é expressão
  // JavaScript sem código, e uma resposta malformada nunca é executada (a promessa é rejeitada).
  // A conferência percorre o texto sem montar nada; a página pede listas longas em páginas, e a
  // resposta inteira de 20.000 produtos (ao exportar) custa nela uns 80 ms. A mensagem de uma
  // falha é um texto qualquer: vai como literal de string JSON (ensure_ascii evita os separadores
  // U+2028/U+2029 crus; replace troca UTF-8 inválido).
  const std::string inicio = "window.vevazo._resolver({\"id\":" + std::to_string(id);
  if (!ok || !json::accept(texto)) {
    const std::string erro = ok ? "Resposta inválida do sistema." : texto;
    avaliar_script(inicio + ",\"ok\":false,\"erro\":" +
                   json(erro).dump(-1, ' ', true, json::error_handler_t::replace) + "});");
    return;
  }
  std::string script;
  script.reserve(inicio.size() + texto.size() + 32);
  script.append(inicio).append(",\"ok\":true,\"resposta\":").append(texto).append("});");
  avaliar_script(script);
}

gboolean JanelaWebkit::ao_decidir(WebKitWebView*, WebKitPolicyDecision* decisao,
                                  WebKitPolicyDecisionType tipo, gpointer) {
  if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      tipo != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  // A página e seus quadros ficam na origem do programa: um endereço de fora carregado aqui
  // teria acesso à ponte. Janelas novas também não são abertas.
  WebKitNavigationAction* acao =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decisao));
  const char* endereco = webkit_uri_request_get_uri(webkit_navigation_action_get_request(acao));
  const bool nossa = endereco != nullptr && (g_str_has_prefix(endereco, ORIGEM_PAGINA) ||
                                             g_strcmp0(endereco, "about:blank") == 0);
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !nossa) {
    webkit_policy_decision_ignore(decisao);
    return TRUE;
  }
  return FALSE;
}

void JanelaWebkit::ao_pedir_recurso(WebKitURISchemeRequest* pedido, gpointer eu) {
  static_cast<JanelaWebkit*>(eu)->servir(pedido);
}

void JanelaWebkit::servir(WebKitURISchemeRequest* pedido) {
  const char* endereco = webkit_uri_scheme_request_get_uri(pedido);
  std::optional<fs::path> arquivo;
  if (endereco != nullptr && g_str_has_prefix(endereco, ORIGEM_PAGINA)) {
    // O caminho é tirado do endereço como veio (ainda %-codificado); resolver_recurso decodifica
    // e recusa o que sairia da pasta ui.
    arquivo = resolver_recurso(parametros_.pasta_ui, endereco + std::strlen(ORIGEM_PAGINA));
  }
  std::string conteudo;
  if (arquivo) {
    std::ifstream entrada(*arquivo, std::ios::binary);
    std::ostringstream buffer;
    buffer << entrada.rdbuf();
    if (entrada.bad()) arquivo.reset();
    conteudo = buffer.str();
  }
  if (!arquivo) {
    GError* erro = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Arquivo não encontrado.");
    webkit_uri_scheme_request_finish_error(pedido, erro);
    g_error_free(erro);
    return;
  }
  GBytes* bytes = g_bytes_new(conteudo.data(), conteudo.size());
  GInputStream* fluxo = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resposta =
      webkit_uri_scheme_response_new(fluxo, static_cast<gint64>(conteudo.size()));
  const std::string tipo = tipo_conteudo(*arquivo);
  webkit_uri_scheme_response_set_content_type(resposta, tipo.c_str());
  // O tipo também como cabeçalho, para quem o lê da resposta (fetch na página).
  SoupMessageHeaders* cabecalhos = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(cabecalhos, "Content-Type", tipo.c_str());
  webkit_uri_scheme_response_set_http_headers(resposta, cabecalhos);  // fica com os cabeçalhos
  webkit_uri_scheme_request_finish_with_response(pedido, resposta);
  g_object_unref(resposta);
  g_object_unref(fluxo);
  g_bytes_unref(bytes);
}

std::optional<std::string> JanelaWebkit::perguntar_onde_salvar(const std::string& sugestao) {
  return dialogo({GTK_FILE_CHOOSER_ACTION_SAVE, "Salvar arquivo", sugestao, {}});
}

std::optional<std::string> JanelaWebkit::escolher_arquivo(const std::string& titulo,
                                                          const std::vector<FiltroArquivo>& filtros) {
  return dialogo({GTK_FILE_CHOOSER_ACTION_OPEN, titulo, "", filtros});
}

std::optional<std::string> JanelaWebkit::escolher_pasta(const std::string& titulo) {
  return dialogo({GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, titulo, "", {}});
}

std::optional<std::string> JanelaWebkit::dialogo(PedidoDialogo pedido) {
  if (std::this_thread::get_id() == thread_interface_) {
    // A resposta do diálogo chega pela própria thread da interface: esperar nela travaria tudo.
    throw ErroInterno("Diálogo de arquivo pedido na thread da interface.");
  }
  if (destruida_) return std::nullopt;
  auto estado = std::make_shared<Dialogo>();
  auto futuro = estado->promessa.get_future();
  if (!na_interface([this, pedido = std::move(pedido), estado] { abrir_dialogo(pedido, estado); })) {
    return std::nullopt;
  }
  return futuro.get();
}

void JanelaWebkit::abrir_dialogo(const PedidoDialogo& pedido, std::shared_ptr<Dialogo> estado) {
  if (janela_ == nullptr) {
    estado->responder(std::nullopt);
    return;
  }
  const char* aceitar = pedido.acao == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Salvar"
                        : pedido.acao == GTK_FILE_CHOOSER_ACTION_OPEN ? "_Abrir"
                                                                       : "_Selecionar";
  GtkFileChooserNative* nativo = gtk_file_chooser_native_new(
      pedido.titulo.c_str(), GTK_WINDOW(janela_), pedido.acao, aceitar, "_Cancelar");
  GtkFileChooser* seletor = GTK_FILE_CHOOSER(nativo);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(nativo), TRUE);
  if (pedido.acao == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(seletor, TRUE);
    // Começa em Downloads, onde o arquivo iria sem janela; se ela não existe, na pasta pessoal.
    try {
      const fs::path pessoal = plataforma::pasta_pessoal();
      std::error_code erro;
      const fs::path downloads = pessoal / "Downloads";
      const fs::path inicio = fs::is_directory(downloads, erro) ? downloads : pessoal;
      gtk_file_chooser_set_current_folder(seletor, inicio.string().c_str());
    } catch (const std::exception&) {
      // sem pasta pessoal conhecida o diálogo abre onde o GTK quiser
    }
    const std::string nome = fs::path(pedido.sugestao).filename().string();
    gtk_file_chooser_set_current_name(seletor, nome.c_str());
  }
  for (const auto& filtro : pedido.filtros) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filtro.nome.c_str());
    for (const auto& padrao : filtro.padroes) gtk_file_filter_add_pattern(f, padrao.c_str());
    gtk_file_chooser_add_filter(seletor, f);  // o seletor fica com a referência
  }
  estado->nativo = nativo;
  dialogos_.push_back(estado);

  struct Contexto {
    JanelaWebkit* janela;
    std::shared_ptr<Dialogo> estado;
  };
  g_signal_connect_data(
      nativo, "response",
      G_CALLBACK(+[](GtkNativeDialog* d, gint resposta, gpointer dado) {
        auto* c = static_cast<Contexto*>(dado);
        std::vector<std::string> caminhos;
        if (resposta == GTK_RESPONSE_ACCEPT) {
          GSList* nomes = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
          for (GSList* i = nomes; i != nullptr; i = i->next) {
            caminhos.emplace_back(static_cast<char*>(i->data));
          }
          g_slist_free_full(nomes, g_free);
        }
        auto estado = c->estado;  // cópia: a desconexão abaixo apaga o Contexto
        auto& lista = c->janela->dialogos_;
        std::erase(lista, estado);
        estado->responder(plataforma::primeiro_caminho(caminhos));
        if (estado->nativo != nullptr) {
          estado->nativo = nullptr;
          g_object_unref(d);
        }
      }),
      new Contexto{this, estado},
      [](gpointer dado, GClosure*) { delete static_cast<Contexto*>(dado); }, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(nativo));
}

}  // namespace

fs::path pasta_ui_ao_lado_do_executavel() {
  std::error_code erro;
  const fs::path executavel = fs::read_symlink("/proc/self/exe", erro);
  if (erro) throw FalhaExternaError("Não foi possível localizar a pasta do programa.");
  return executavel.parent_path() / "ui";
}

std::unique_ptr<Janela> criar_janela(const Parametros& parametros, Despachante despachante) {
  return std::make_unique<JanelaWebkit>(parametros, std::move(despachante));
}

}  // namespace quelta::janela
